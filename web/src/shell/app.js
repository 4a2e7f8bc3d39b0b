// The shell's page interface for application information.
import { invoke } from "./core.js";

export const getName = () => invoke("app.name", {});
export const getVersion = () => invoke("app.version", {});
export const getIdentifier = () => invoke("app.identifier", {});
export const getShellVersion = () => invoke("app.shell_version", {});
