// Events of the real application: emitted from a worker thread of the back
// end, from a page to all pages, and the end of listening.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  await app?.stop();
});

// Listens to `event` in the page, then calls core[action[0]](...action[1])
// there, and answers the payloads received once `count` have arrived (or
// after the wait). The page's policy forbids eval, so actions are data.
async function collect(event, count, action, waitMs = 5_000) {
  const result = await app.evaluate(
    `const [module, event, count, action, waitMs] = args;
     const core = await import(module);
     const received = [];
     const stop = await core.listen(event, (message) => received.push(message.payload));
     await core[action[0]](...action[1]);
     const deadline = Date.now() + waitMs;
     while (received.length < count && Date.now() < deadline) {
       await new Promise((r) => setTimeout(r, 20));
     }
     stop();
     return received;`,
    [I18N_MODULE, event, count, action, waitMs],
    waitMs + 5_000,
  );
  assert.equal(result.error, undefined);
  return result.value;
}

test("events emitted from a worker thread reach the page in order", async () => {
  const received = await collect(
    "worker-ticks",
    200,
    ["invoke", ["e2e_emit_from_worker", { event: "worker-ticks", count: 200 }]],
  );
  assert.deepEqual(
    received.map((payload) => payload.index),
    Array.from({ length: 200 }, (_, i) => i),
  );
});

test("a page's emit reaches every listening page, itself included", async () => {
  const received = await collect(
    "page-broadcast",
    1,
    ["emit", ["page-broadcast", { theme: "light", glass: false }]],
  );
  assert.deepEqual(received, [{ theme: "light", glass: false }]);
});

test("a page that stopped listening receives nothing more", async () => {
  // A second listener that stays is the sentinel: once it has all three
  // events, the stopped one would have had them too.
  const result = await app.evaluate(
    `const [module] = args;
     const core = await import(module);
     const received = [];
     const sentinel = [];
     const stop = await core.listen("after-stop", (m) => received.push(m.payload));
     const stopSentinel = await core.listen("after-stop", (m) => sentinel.push(m.payload));
     stop();
     await core.invoke("e2e_emit_from_worker", { event: "after-stop", count: 3 });
     while (sentinel.length < 3) await new Promise((r) => setTimeout(r, 20));
     stopSentinel();
     return { received, sentinel: sentinel.length };`,
    [I18N_MODULE],
    20_000,
  );
  assert.deepEqual(result, { value: { received: [], sentinel: 3 } });
});
