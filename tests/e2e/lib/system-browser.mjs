// A recording stand-in for the system's web browser: the default handler of
// http and https addresses in the app's own XDG folders. Every address it is
// asked to open is appended, one a line, to the log it answers.
import { chmod, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";

export async function installRecordingBrowser(folder, profileEnv) {
  const recorder = path.join(folder, "browser.sh");
  const log = path.join(folder, "opened.txt");
  await writeFile(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  await chmod(recorder, 0o755);
  const applications = path.join(profileEnv.XDG_DATA_HOME, "applications");
  await mkdir(applications, { recursive: true });
  await writeFile(
    path.join(applications, "ardevo-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  await writeFile(
    path.join(profileEnv.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=ardevo-test-browser.desktop\nx-scheme-handler/https=ardevo-test-browser.desktop\n",
  );
  return log;
}
