// node bench/web/measure.mjs <web-build> [--seconds N] [--rounds N]
//
// The page's figures, side by side in one run with its peer (bench/web/peer.html) where it has
// one: the size of fourbars.html, plain and gzipped; load to first frame; tick lateness and cycle
// drift in real time; the CPU time of all of Chromium's processes while animating, in alternating
// rounds against the peer page with fillRect borders and with strokeRect borders; and the cost
// of a frame in each page. See docs/performance.md.

import {readFileSync, statSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';

import {treeCpu} from './cpu.mjs';
import {followDeadlines, launch, press, waitForWindow} from '../../tools/web/chromium.mjs';

const args = process.argv.slice(2);
const build = args[0];
if (!build) {
  console.error('usage: node bench/web/measure.mjs <web-build> [--seconds N] [--rounds N]');
  process.exit(2);
}
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const seconds = option('--seconds', 30);
const rounds = option('--rounds', 4);
const page = path.resolve(build, 'fourbars.html');
const pageUrl = pathToFileURL(page).href;
const peerUrl = pathToFileURL(path.join(path.dirname(fileURLToPath(import.meta.url)), 'peer.html')).href;

const median = (values) => percentile(values, 50);
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's timing as the page itself sees it: when the program was first put on the canvas,
// each frame's time and the deadline it was woken for, and what a frame costs, from the timer
// callback that wakes the program to the last putImageData of the frame.
function instrument() {
  window.bench = {firstFrame: null, frames: [], costs: []};
  let lastPut = 0;
  let inFrame = false;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function() {
    const result = put.apply(this, arguments);
    lastPut = performance.now();
    if (window.bench.firstFrame === null) window.bench.firstFrame = lastPut;
    if (!inFrame) {
      inFrame = true;
      queueMicrotask(() => {
        inFrame = false;
      });
      window.bench.frames.push({time: lastPut, deadline: window.fourbarsDeadline});
    }
    return result;
  };
  // The program runs on in the callback's microtasks, after whatever the callback itself does
  // once the program's wake-up returns, so a frame's cost is taken when the next wake-up comes:
  // a MessageChannel made and posted there to take it counted itself into every frame.
  const set = window.setTimeout;
  let start = null;
  window.setTimeout = (callback, delay) => set(() => {
    if (start !== null && lastPut > start) window.bench.costs.push(lastPut - start);
    start = performance.now();
    callback();
  }, delay);
}

async function open(browser, url, {instrumented = true} = {}) {
  const context = await browser.newContext({viewport: {width: 1440, height: 720}});
  const tab = await context.newPage();
  if (instrumented) {
    await tab.addInitScript(followDeadlines);
    await tab.addInitScript(instrument);
  }
  await tab.goto(url);
  return tab;
}


async function cpuRound(url, start) {
  const browser = await launch();
  try {
    const tab = await open(browser, url, {instrumented: false});
    await start(tab);
    await sleep(2000);
    const before = treeCpu(process.pid, {includeRoot: false});
    await sleep(seconds * 1000);
    return ((treeCpu(process.pid, {includeRoot: false}) - before) / seconds) * 100;
  } finally {
    await browser.close();
  }
}

const size = statSync(page).size;
const gzipped = gzipSync(readFileSync(page), {level: 9}).length;
console.log(`fourbars.html: ${size} bytes, ${gzipped} bytes gzipped (-9)`);

{
  const browser = await launch();
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const tab = await open(browser, pageUrl);
    await waitForWindow(tab);
    loads.push(await tab.evaluate(() => window.bench.firstFrame));
    await tab.context().close();
  }
  console.log(`load to first frame: median ${median(loads).toFixed(1)} ms (${loads.map((l) => l.toFixed(0))})`);

  const tab = await open(browser, pageUrl);
  await waitForWindow(tab);
  await press(tab);
  await sleep(60000);
  const {frames, costs} = await tab.evaluate(() => window.bench);
  const lateness = frames.slice(1).map((f) => f.time - f.deadline);
  const starts = [];
  for (let i = 1 + 52; i < frames.length; i += 72) starts.push(frames[i].time);
  const drift = starts.map((t, i) => t - starts[0] - 4100 * i);
  console.log(`real time, 60 s, ${lateness.length} ticks: lateness median ${median(lateness).toFixed(2)} ms, ` +
              `p99 ${percentile(lateness, 99).toFixed(2)} ms, max ${Math.max(...lateness).toFixed(2)} ms, ` +
              `${lateness.filter((l) => l > 2).length} over 2 ms; ` +
              `${starts.length - 1} cycles, drift ${drift.map((d) => d.toFixed(1)).join(' ')} ms`);
  console.log(`fourbars frame: mean ${mean(costs).toFixed(3)} ms, median ${median(costs).toFixed(2)} ms over ${costs.length} frames`);
  await tab.context().close();

  for (const borders of ['fill', 'stroke']) {
    const peerTab = await open(browser, `${peerUrl}?borders=${borders}`, {instrumented: false});
    await sleep(10000);
    const peerCosts = await peerTab.evaluate(() => window.frameCosts);
    console.log(`peer frame (${borders}Rect borders): mean ${mean(peerCosts).toFixed(3)} ms over ${peerCosts.length} frames`);
    await peerTab.context().close();
  }
  await browser.close();
}

const results = {};
for (let round = 0; round < rounds; ++round) {
  for (const [name, url, start] of [
    ['fourbars', pageUrl, async (tab) => {
      await waitForWindow(tab);
      await press(tab);
    }],
    ['peer, fillRect borders', `${peerUrl}?borders=fill`, async () => {}],
    ['peer, strokeRect borders', `${peerUrl}?borders=stroke`, async () => {}],
  ]) {
    (results[name] ||= []).push(await cpuRound(url, start));
  }
}
for (const [name, cpus] of Object.entries(results)) {
  console.log(`CPU, ${name}: mean ${mean(cpus).toFixed(1)} % of a core (${cpus.map((c) => c.toFixed(1)).join(' ')}), ${rounds} rounds of ${seconds} s`);
}
