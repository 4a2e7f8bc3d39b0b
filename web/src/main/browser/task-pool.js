// A few workers sharing one queue. Each worker takes the next item until the
// queue is empty or `stopped()` says the work is stale; it checks before each
// item. Resolves when every worker has ended.
export async function runWorkers(queue, workerCount, work, stopped = () => false) {
  let next = 0;
  async function worker() {
    while (next < queue.length && !stopped()) {
      const index = next;
      next += 1;
      try {
        await work(queue[index], index);
      } catch (error) {
        console.error(error);
      }
    }
  }
  const count = Math.min(workerCount, queue.length);
  await Promise.all(Array.from({ length: count }, worker));
}

// Lanes of tasks given one by one, each lane running at most its limit
// (`limits`: lane name -> count) at once and starting its tasks in the order
// they were given. A lane named in `backgroundLimits` (lane name -> count)
// also takes background tasks: one starts only when none of the lane's other
// tasks waits, and they hold at most that many of its places at once, so
// that the rest stay free for the others however long background tasks last.
// A task whose `stopped()` says it is stale when its turn comes is skipped.
// `run` resolves once the task has ended or been skipped; a task's failure is
// logged and ends only that task.
export function taskPool(limits, backgroundLimits = {}) {
  const lanes = new Map(Object.entries(limits).map(([name, limit]) => [name, {
    limit,
    backgroundLimit: backgroundLimits[name] ?? 0,
    running: 0,
    backgroundRunning: 0,
    waiting: [],
    background: [],
  }]));
  function nextTask(lane) {
    if (lane.waiting.length > 0) return lane.waiting.shift();
    return lane.backgroundRunning < lane.backgroundLimit ? lane.background.shift() : undefined;
  }
  function startWaiting(lane) {
    while (lane.running < lane.limit) {
      const task = nextTask(lane);
      if (!task) return;
      if (task.stopped()) {
        task.done();
        continue;
      }
      lane.running += 1;
      if (task.background) lane.backgroundRunning += 1;
      (async () => task.work())()
        .catch((error) => console.error(error))
        .finally(() => {
          lane.running -= 1;
          if (task.background) lane.backgroundRunning -= 1;
          task.done();
          startWaiting(lane);
        });
    }
  }
  return {
    run(laneName, work, stopped = () => false, { background = false } = {}) {
      const lane = lanes.get(laneName);
      if (!lane) throw new Error(`no lane named ${laneName}`);
      if (background && lane.backgroundLimit === 0) throw new Error(`lane ${laneName} takes no background tasks`);
      return new Promise((done) => {
        (background ? lane.background : lane.waiting).push({ work, stopped, done, background });
        startWaiting(lane);
      });
    },
  };
}
