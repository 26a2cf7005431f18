// CPU time of a process tree, read from /proc, for the page benchmarks.

import {readFileSync, readdirSync} from 'node:fs';

// The CPU time so far, in seconds, of every process under `root`, and of `root` itself unless
// `includeRoot` is false.
export function treeCpu(root, {includeRoot = true} = {}) {
  const parents = new Map();
  const times = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  let ticks = 0;
  for (const [pid, time] of times) {
    if (pid === root && !includeRoot) continue;
    for (let p = pid; p; p = parents.get(p)) {
      if (p === root) {
        ticks += time;
        break;
      }
    }
  }
  return ticks / 100;  // USER_HZ
}
