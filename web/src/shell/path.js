// The shell's page interface for paths: the application's base folders and
// the path operations, answered by the shell so that pages and back end read
// paths the same way.
import { invoke } from "./core.js";

export const sep = "/";
export const delimiter = ":";

function directory(name) {
  return invoke("path.resolve_directory", { directory: name });
}

export const resourceDir = () => directory("resource");
export const appDataDir = () => directory("appData");
export const appLocalDataDir = () => directory("appLocalData");
export const appCacheDir = () => directory("appCache");
export const homeDir = () => directory("home");
export const desktopDir = () => directory("desktop");
export const downloadDir = () => directory("download");
export const documentDir = () => directory("document");
export const pictureDir = () => directory("picture");
export const audioDir = () => directory("audio");
export const videoDir = () => directory("video");
export const tempDir = () => directory("temp");

// The path of a file shipped with the application.
export async function resolveResource(relativePath) {
  return join(await resourceDir(), relativePath);
}

export const resolve = (...paths) => invoke("path.resolve", { paths });
export const normalize = (path) => invoke("path.normalize", { path });
export const join = (...paths) => invoke("path.join", { paths });
export const dirname = (path) => invoke("path.dirname", { path });
export const extname = (path) => invoke("path.extname", { path });
export const basename = (path, ext) => invoke("path.basename", { path, ext: ext ?? null });
export const isAbsolute = (path) => invoke("path.is_absolute", { path });
