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
