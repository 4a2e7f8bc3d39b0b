// Changes to drawn items that arrive one at a time (a detail, a picture, a
// folder preview) are applied together, at most once per interval. The web
// engine lays out and paints once per applied batch however many items it
// changes, so the loads of a folder of thousands of items no longer cost a
// layout and paint per answer.
const WRITE_INTERVAL_MS = 200;

// A queue of writes applied in the order given, each batch `intervalMs`
// after the first write queued since the last batch. A write that throws is
// logged and ends only itself.
export function itemWriteQueue({ intervalMs = WRITE_INTERVAL_MS, schedule = setTimeout } = {}) {
  let queued = [];
  let scheduled = false;
  function applyQueued() {
    scheduled = false;
    const writes = queued;
    queued = [];
    for (const write of writes) {
      try {
        write();
      } catch (error) {
        console.error(error);
      }
    }
  }
  return {
    write(change) {
      queued.push(change);
      if (scheduled) return;
      scheduled = true;
      schedule(applyQueued, intervalMs);
    },
  };
}
