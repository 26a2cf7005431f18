// node bench/web/engines.mjs <web-build>... [--seconds N] [--rounds N] [--engines a,b,c]
//
// The page's timing in real time in each engine, side by side in alternating rounds (and, given
// several builds, each build's page in turn): tick
// lateness (a frame's time after the deadline it was woken for), the lengths of the steady
// 4100 ms cycles and their drift, and the CPU time of the engine's processes while animating.
// WebKitGTK runs on a private Xvfb of its own. See docs/performance.md.

import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {treeCpu} from './cpu.mjs';
import {followDeadlines} from '../../tools/web/chromium.mjs';
import {followFrames, kEngines, launchEngine, startXvfb, waitInPage} from '../../tools/web/engines.mjs';

const args = process.argv.slice(2);
if (!args[0]) {
  console.error('usage: node bench/web/engines.mjs <web-build>... [--seconds N] [--rounds N] [--engines a,b,c]');
  process.exit(2);
}
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const seconds = Number(option('--seconds', 30));
const rounds = Number(option('--rounds', 2));
const engines = option('--engines', kEngines.join(',')).split(',');
const builds = args.filter((arg, i) => !arg.startsWith('--') && (i === 0 || !args[i - 1].startsWith('--')));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}


// The steady cycle starts at the first step of the second contraction, frame 52 after the press.
const kSteadyCycleFrame = 52;
const kCycleFrames = 72;

async function round(engine, url) {
  const browser = await launchEngine(engine);
  try {
    const page = await browser.newPage();
    await page.goto(url, [followDeadlines, followFrames]);
    await waitInPage(page, () => !!document.querySelector('.window:not([hidden])'));
    // The frames from the press on: where the hooks come after the page's script (WebKit), the
    // first picture the page put is not among them.
    const pressed = await page.evaluate(() => {
      const now = performance.now();
      document.querySelector('.window button.control').click();
      return now;
    });
    await sleep(2000);
    const cpuBefore = treeCpu(browser.rootPid);
    await sleep(seconds * 1000);
    const cpu = ((treeCpu(browser.rootPid) - cpuBefore) / seconds) * 100;
    const frames = (await page.evaluate(() => window.fourbarsFrames.map((f) => [f.time, f.deadline])))
        .filter(([time]) => time >= pressed);
    const lateness = frames.map(([time, deadline]) => time - deadline);
    const starts = [];
    for (let i = kSteadyCycleFrame; i < frames.length; i += kCycleFrames) starts.push(frames[i][0]);
    const cycles = starts.slice(1).map((t, i) => t - starts[i]);
    const drift = starts.map((t, i) => t - starts[0] - 4100 * i);
    // The pause ticks: the last frame of each contraction and expansion is followed by one.
    const pauses = lateness.filter((_, i) => i === 15 || (i > 15 && (i - 15) % 36 === 0));
    return {cpu, lateness, pauses, cycles, drift};
  } finally {
    await browser.close();
  }
}

const xvfb = engines.includes('webkit') ? await startXvfb() : null;
if (xvfb) process.env.DISPLAY = xvfb.display;
const fixed = (values, digits = 0) => values.map((v) => v.toFixed(digits)).join(' ');
for (let r = 0; r < rounds; ++r) {
  for (const engine of engines) {
    for (const build of builds) {
      const url = pathToFileURL(path.resolve(build, 'fourbars.html')).href;
      const {cpu, lateness, pauses, cycles, drift} = await round(engine, url);
      console.log(`${engine.padEnd(8)} ${build} round ${r + 1}: ${lateness.length} ticks late median ` +
                  `${percentile(lateness, 50).toFixed(2)} ms, p99 ${percentile(lateness, 99).toFixed(2)}, ` +
                  `max ${Math.max(...lateness).toFixed(2)}; pause ticks late ${fixed(pauses)} ms; ` +
                  `cycles ${fixed(cycles, 1)} ms; drift ${fixed(drift, 1)} ms; CPU ${cpu.toFixed(1)} % of a core`);
    }
  }
}
if (xvfb) await xvfb.close();
