// The daily reminder as a desktop notification: the application runs on a
// private session bus (dbus-run-session) where python-dbusmock's
// notification-daemon template records every notification it is asked to show;
// without a notification server the permission is refused and the reminder
// stays on the status line.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { Child, waitFor } from "./lib/processes.mjs";

process.env.LANGUAGE = "en";

let folder;
let log;
let bus;
let address;
let app;

// The mock's log holds one line per method call.
const notifyCalls = async () => {
  try {
    return (await readFile(log, "utf8")).split("\n").filter((line) => / Notify /.test(line));
  } catch {
    return [];
  }
};

function nameHasOwner() {
  return new Promise((resolve) => {
    const probe = spawn("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ["ignore", "pipe", "ignore"],
    });
    let out = "";
    probe.stdout.on("data", (chunk) => (out += chunk));
    probe.on("exit", () => resolve(/boolean true/.test(out)));
  });
}

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-notify-"));
  log = path.join(folder, "notifications.log");
  // Its own process group, so that the bus and the mock end together.
  bus = new Child("dbus-run-session", spawn("dbus-run-session", ["--", "sh", "-c",
    'echo "$DBUS_SESSION_BUS_ADDRESS"; exec /usr/bin/python3 -m dbusmock --template notification_daemon -l "$0"', log], {
    stdio: ["ignore", "pipe", "pipe"], detached: true,
  }));
  let printed = "";
  bus.child.stdout.on("data", (chunk) => (printed += chunk));
  await waitFor("the session bus address", async () => {
    if (!bus.running) throw new Error(`dbus-run-session ended: ${bus.output}`);
    return printed.includes("\n");
  });
  address = printed.split("\n")[0].trim();
  await waitFor("the notification mock on the bus", nameHasOwner, 15_000, 200);
  app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
});

after(async () => {
  await app?.stop();
  if (bus?.running) {
    process.kill(-bus.pid, "SIGTERM");
    await bus.exited;
  }
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function page(script, on = app) {
  const answer = await on.evaluate(script);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

async function reloadPage(on = app) {
  await page("window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true;", on);
  await waitFor("the reloaded page", async () => {
    try {
      return await page("return !window.__beforeReload && document.readyState === 'complete' && typeof window.__appEvent === 'function';", on);
    } catch {
      return false;
    }
  });
}

const PERMISSION = `const shell = await import("${I18N_MODULE}");
  return [await shell.invoke("notification.is_permission_granted", {}),
          await shell.invoke("notification.request_permission", {})];`;

const DUE_REMINDER = `localStorage.setItem('videoplayer.uiLanguage.v1', 'en');
    localStorage.setItem('videoplayer.studyGoalMinutes.v1', '30');
    localStorage.setItem('videoplayer.studyGoalTime.v1', '00:00');
    localStorage.setItem('videoplayer.studyGoalNotify.v1', '1');
    localStorage.removeItem('videoplayer.studyReminderSent.v1');
    localStorage.removeItem('videoplayer.audioStudyTime.v1');
    return true;`;

test("the reminder is shown once a day through the notification server", async () => {
  assert.deepEqual(await page(PERMISSION), [true, "granted"]);
  await page(DUE_REMINDER);
  await reloadPage();
  await waitFor("the notification", async () => (await notifyCalls()).length > 0, 20_000, 200);
  const [call] = await notifyCalls();
  assert.match(call, /"Time to study"/);
  assert.match(call, /"It's 00:00\. 30 min left today to reach your daily goal \(30 min\)\."/);
  assert.equal(await page("return document.querySelector('#status').textContent;"),
    "It's 00:00. 30 min left today to reach your daily goal (30 min).");

  // The day's reminder is used up: a new page load shows no second one.
  await reloadPage();
  await new Promise((resolve) => setTimeout(resolve, 5000));
  assert.equal((await notifyCalls()).length, 1);
});

test("without a notification server the permission is refused and the reminder stays on the status line", async () => {
  const alone = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(folder, "no-bus")}` } });
  try {
    assert.deepEqual(await page(PERMISSION, alone), [false, "denied"]);
    await page(DUE_REMINDER, alone);
    await reloadPage(alone);
    await waitFor("the reminder on the status line", async () =>
      (await page("return document.querySelector('#status').textContent;", alone)) ===
        "It's 00:00. 30 min left today to reach your daily goal (30 min).", 20_000);
  } finally {
    await alone.stop();
  }
  assert.equal((await notifyCalls()).length, 1);
});
