// A recording stand-in for the system's web browser (http and https
// addresses) in the app's own XDG folders. Every address it is asked to open
// is appended, one a line, to the log it answers.
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";

async function installRecordingHandler(folder, profileEnv, id, mimeTypes) {
  const recorder = path.join(folder, `${id}.sh`);
  const log = path.join(folder, `${id}-opened.txt`);
  await writeFile(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  await chmod(recorder, 0o755);
  const applications = path.join(profileEnv.XDG_DATA_HOME, "applications");
  await mkdir(applications, { recursive: true });
  const desktopFile = `ardevo-test-${id}.desktop`;
  await writeFile(
    path.join(applications, desktopFile),
    `[Desktop Entry]\nType=Application\nName=Test ${id}\nExec=${recorder} %u\nMimeType=${mimeTypes.join(";")};\nNoDisplay=true\n`,
  );
  const list = path.join(profileEnv.XDG_CONFIG_HOME, "mimeapps.list");
  const earlier = await readFile(list, "utf8").catch(() => "[Default Applications]\n");
  await writeFile(list, earlier + mimeTypes.map((type) => `${type}=${desktopFile}\n`).join(""));
  return log;
}

export function installRecordingBrowser(folder, profileEnv) {
  return installRecordingHandler(folder, profileEnv, "browser", ["x-scheme-handler/http", "x-scheme-handler/https"]);
}
