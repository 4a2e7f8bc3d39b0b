// Writes the log after DELAY_MS of quiet, as one JSON text, and at once when
// the page goes away with a write still pending (a steady stream of segments
// leaves no quiet). A write the storage refuses is reported once; the next
// successful write rearms the report.
export const HISTORY_SAVE_DELAY_MS = 600;

export function isQuotaError(error) {
  return (
    error?.name === "QuotaExceededError" ||
    error?.code === 22 ||
    error?.name === "NS_ERROR_DOM_QUOTA_REACHED"
  );
}

export function createHistorySaver({ write, onQuotaFull, delay = HISTORY_SAVE_DELAY_MS, timers = globalThis }) {
  let timer = null;
  let reported = false;

  function flush() {
    timer = null;
    try {
      write();
      reported = false;
    } catch (error) {
      if (isQuotaError(error) && !reported) {
        reported = true;
        onQuotaFull?.();
      }
    }
  }

  return {
    schedule() {
      if (timer !== null) timers.clearTimeout(timer);
      timer = timers.setTimeout(flush, delay);
    },
    pending() {
      return timer !== null;
    },
    flush() {
      if (timer === null) return;
      timers.clearTimeout(timer);
      flush();
    },
  };
}
