// Child processes of the tests: each is ended by its own id, never by name.
// None outlives the test process, however that ends: a normal exit or a
// signal stops every child still running, a child started through setpriv
// gets SIGKILL when the test process dies (even by SIGKILL), and a test
// process whose own parent (the test runner) has gone stops its children and
// ends.
import { spawn, spawnSync } from "node:child_process";
import net from "node:net";

const running = new Set();

function killRunning() {
  for (const child of running) {
    try {
      child.kill("SIGKILL");
    } catch {
      // Already gone.
    }
  }
  running.clear();
}

process.on("exit", killRunning);
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.once(signal, () => {
    killRunning();
    // Ends as the signal would have, unless the test runner handles it.
    if (process.listenerCount(signal) === 0) process.kill(process.pid, signal);
  });
}

const parentAtStart = process.ppid;
setInterval(() => {
  if (process.ppid === parentAtStart) return;
  killRunning();
  process.exit(1);
}, 1_000).unref();

const SETPRIV = "/usr/bin/setpriv";
const hasParentDeathSignal =
  spawnSync(SETPRIV, ["--pdeathsig", "SIGKILL", "--", "true"], { stdio: "ignore" }).status === 0;

export class Child {
  constructor(name, child) {
    this.name = name;
    this.child = child;
    this.output = "";
    const collect = (chunk) => {
      this.output += chunk.toString();
    };
    child.stdout?.on("data", collect);
    child.stderr?.on("data", collect);
    this.exited = new Promise((resolve) => {
      child.on("exit", (code, signal) => resolve({ code, signal }));
    });
  }

  get pid() {
    return this.child.pid;
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  async stop(signal = "SIGTERM", graceMs = 3_000) {
    if (!this.running) return this.exited;
    this.child.kill(signal);
    const timer = setTimeout(() => this.running && this.child.kill("SIGKILL"), graceMs);
    const result = await this.exited;
    clearTimeout(timer);
    return result;
  }
}

// setpriv sets the parent-death signal and then runs the command in its own
// process, so the child's id is the command's.
export function startChild(name, command, args, options = {}) {
  const [program, ...programArgs] = hasParentDeathSignal
    ? [SETPRIV, "--pdeathsig", "SIGKILL", "--", command, ...args]
    : [command, ...args];
  const child = spawn(program, programArgs, { stdio: ["ignore", "pipe", "pipe"], ...options });
  running.add(child);
  child.on("exit", () => running.delete(child));
  return new Child(name, child);
}

// Resolves with the exit of `child`, or rejects after `ms`. The timer ends
// with the wait, so a long limit does not keep the test process alive.
export async function exitWithin(child, ms) {
  let timer;
  try {
    return await Promise.race([
      child.exited,
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${child.name} did not exit within ${ms} ms`)), ms);
      }),
    ]);
  } finally {
    clearTimeout(timer);
  }
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The default wait is long: it bounds a condition that never comes, and a
// loaded machine is slow to reach one that does.
export async function waitFor(what, test, timeoutMs = 60_000, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await test()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

export function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.setTimeout(1_000);
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
    socket.once("timeout", () => {
      socket.destroy();
      resolve(false);
    });
  });
}
