// The page in real time in one engine, named by FOURBARS_ENGINE (chromium, firefox or webkit; see
// tools/web/engines.mjs), driven by real input: loaded from file:// and from a static server on
// loopback with no console error, page error or failed request; the desktop colour before a press;
// a click and Space start it; every frame the page puts is the recorder's frame of that moment, in
// order, over three whole cycles, each cycle 4100 ms within the tolerance; the close box ends it;
// a drag of the caption moves the window, maximise and restore; the error box of a refused timer,
// going on and ending. WebKitGTK runs on a private Xvfb.

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {followDeadlines} from '../../tools/web/chromium.mjs';
import {followFrames, launchEngine, startXvfb, waitInPage} from '../../tools/web/engines.mjs';
import {decodePng} from './png.mjs';
import {
  kCycleFrames, kDesktop, kOnTimeTolerance, kSteadyCycleFrame, pagePath, recordedFrames,
} from './harness.mjs';

const engine = process.env.FOURBARS_ENGINE;
const kCycles = 3;
const kFrames = kSteadyCycleFrame + kCycles * kCycleFrames + 1;

let xvfb = null;
let browser;
let server;
let requests = [];
let page = null;
before(async () => {
  if (engine === 'webkit') {
    xvfb = await startXvfb();
    process.env.DISPLAY = xvfb.display;
  }
  browser = await launchEngine(engine);
  server = createServer((request, response) => {
    requests.push(request.url);
    if (request.url !== '/fourbars.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'content-type': 'text/html'}).end(readFileSync(pagePath('fourbars')));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});
// Whatever started, also when something failed to.
after(async () => {
  try {
    if (page) await page.close().catch(() => {});
    if (browser) await browser.close();
  } finally {
    if (server) server.close();
    if (xvfb) await xvfb.close();
  }
});

// The times after the press at which each frame is due with every tick on time: 15 steps of
// contracting, a pause, then 35 steps and a pause in turn.
function frameTimes(count) {
  const times = [];
  let time = 0;
  for (let phase = 0; times.length < count; ++phase) {
    for (let step = 0; step < (phase === 0 ? 15 : 35) && times.length < count; ++step) {
      times.push(time += 30);
    }
    if (times.length < count) times.push(time += 1000);
  }
  return times;
}

// The digests of the recorder's pictures, halfway between the frames, with the press at 1 s.
function recordedDigests(count) {
  const times = frameTimes(count).map((t) => 1000 + t + 15);
  const frames = recordedFrames([1000], times);
  return times.map((time) => {
    const words = frames.get(time);
    let hash = 0x811c9dc5;
    for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ (words[i] & 0xffffff), 16777619) >>> 0;
    return hash;
  });
}

// Each test's page, closed when it is done.
async function open(url) {
  if (page) await page.close();
  page = await browser.newPage();
  page.problems.length = 0;
  await page.goto(url, [followDeadlines, followFrames]);
  await waitInPage(page, () => !!document.querySelector('.window:not([hidden])'));
  return page;
}

function problems(page) {
  return page.evaluate(() => window.fourbarsProblems).then((own) => [...page.problems, ...own]);
}

// The time in the page before `input`, so that the frames it starts are those after it (a click
// may return after the first tick).
async function start(page, input) {
  const pressed = await page.evaluate(() => performance.now());
  await input();
  return pressed;
}

function framesSince(page, time) {
  return page.evaluate((t) => window.fourbarsFrames.filter((f) => f.time >= t), time);
}

// Whether the canvas holds what was put last, read back in the page: the element screenshot of
// WebKitWebDriver blacks out the canvas's top rows.
function canvasIsLastFrame(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const words = new Uint32Array(
        canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    let hash = 0x811c9dc5;
    for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ (words[i] & 0xffffff), 16777619) >>> 0;
    return hash === window.fourbarsFrames[window.fourbarsFrames.length - 1].digest;
  });
}

test(`${engine}: from file://, a click starts it; every frame the recorder's, every cycle 4100 ms; ` +
     `the close box ends it`, async () => {
  const expected = recordedDigests(kFrames);
  const page = await open(pathToFileURL(pagePath('fourbars')).href);
  const desktop = await page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) seen.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
    return [...seen];
  });
  assert.deepEqual(desktop, [kDesktop.join()], 'the desktop colour before a press');

  const pressed = await start(page, () => page.click('.window button.control'));
  await waitInPage(page, ([t, n]) => window.fourbarsFrames.filter((f) => f.time >= t).length >= n,
                   [pressed, kFrames], {timeout: 40000, poll: 500});
  const frames = (await framesSince(page, pressed)).slice(0, kFrames);
  const wrong = frames.findIndex((frame, i) => frame.digest !== expected[i]);
  assert.equal(wrong, -1, `frame ${wrong} after the press is the recorder's`);
  assert.ok(await canvasIsLastFrame(page), 'the canvas holds the last frame put');

  // Cycles counted between the deadlines the program was woken for, which a tick's own lateness
  // does not move. A tick later than the tolerance starts the next period from its own moment, so
  // it lengthens its cycle by what it was late over the tolerance: what a busy machine does now
  // and then, and what that cycle is allowed. A timer source that wakes late shows in the typical
  // tick, and one that wakes late after a long wait, as Firefox's 1000 ms timeouts did, in the
  // typical pause tick.
  const lateness = frames.map((f) => f.time - f.deadline);
  const cycles = [];
  for (let i = kSteadyCycleFrame; i + kCycleFrames < frames.length; i += kCycleFrames) {
    const excused = lateness.slice(i, i + kCycleFrames)
                        .reduce((sum, late) => sum + Math.max(0, late - kOnTimeTolerance), 0);
    cycles.push({length: frames[i + kCycleFrames].deadline - frames[i].deadline, excused});
  }
  const summary = `cycles ${cycles.map((c) => c.length.toFixed(1)).join(' ')} ms (late ticks ` +
                  `excuse ${cycles.map((c) => c.excused.toFixed(1)).join(' ')}), ticks late at ` +
                  `most ${Math.max(...lateness).toFixed(1)} ms (frame ${lateness.indexOf(Math.max(...lateness))})`;
  console.log(`${engine}: ${summary}`);
  assert.equal(cycles.length, kCycles);
  assert.ok(cycles.every((c) => c.length >= 4100 - kOnTimeTolerance &&
                                c.length <= 4100 + kOnTimeTolerance + c.excused), summary);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  assert.ok(median(lateness) <= kOnTimeTolerance, `the typical tick on time: ${summary}`);
  // The pause ticks: each follows the last step of a contraction or an expansion.
  const pauses = lateness.filter((_, i) => i === 15 || (i > 15 && (i - 15) % 36 === 0));
  assert.ok(median(pauses) <= kOnTimeTolerance,
            `the typical pause tick on time: ${pauses.join(' ')} ms late`);
  assert.ok(lateness.every((late) => late > -1e-6), `no tick early: ${summary}`);

  // What reaches the screen while it animates: only whole frames of the recorder's, never a mix.
  const place = await page.evaluate(() => {
    const {left, top} = document.querySelector('canvas').getBoundingClientRect();
    return {left: Math.round(left), top: Math.round(top), ratio: devicePixelRatio};
  });
  assert.equal(place.ratio, 1);
  const known = new Set(expected);
  for (let shot = 0; shot < 8; ++shot) {
    const {width, rgba} = decodePng(await page.screenshot());
    const words = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4);
    let hash = 0x811c9dc5;
    for (let row = place.top; row < place.top + 400; ++row) {
      for (let column = place.left; column < place.left + 400; ++column) {
        hash = Math.imul(hash ^ (words[row * width + column] & 0xffffff), 16777619) >>> 0;
      }
    }
    assert.ok(known.has(hash), `screenshot ${shot} shows one of the recorder's frames`);
  }

  await page.click('.window .close');
  await waitInPage(page, () => !document.querySelector('#ended').hidden);
  assert.equal(await page.evaluate(() => document.querySelector('#ended').textContent),
               'Fourbars has ended with exit code 0.');
  const count = await page.evaluate(() => window.fourbarsFrames.length);
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(await page.evaluate(() => window.fourbarsFrames.length), count, 'nothing after the end');
  assert.deepEqual(await problems(page), []);
});

test(`${engine}: from a static server on loopback, Space starts it; nothing else is asked for`,
     async () => {
       const expected = recordedDigests(2);
       requests = [];
       const {port} = server.address();
       const page = await open(`http://127.0.0.1:${port}/fourbars.html`);
       // Button1 has the focus when the window appears.
       const pressed = await start(page, () => page.pressKey(' '));
       await waitInPage(page, (t) => window.fourbarsFrames.filter((f) => f.time >= t).length >= 2,
                        pressed);
       const frames = await framesSince(page, pressed);
       assert.deepEqual(frames.slice(0, 2).map((f) => f.digest), expected);
       assert.deepEqual(requests, ['/fourbars.html']);
       assert.deepEqual(await problems(page), []);
     });

// The window's frame and the middle of its caption's title, in the view.
function frameOf(page) {
  return page.evaluate(() => {
    const frame = document.querySelector('.window').getBoundingClientRect();
    const title = document.querySelector('.caption .title').getBoundingClientRect();
    return {left: frame.left, top: frame.top, width: frame.width, height: frame.height,
            grip: {x: title.left + title.width / 2, y: title.top + title.height / 2}};
  });
}

test(`${engine}: a drag of the caption moves the window by the drag; maximise fills the view ` +
     'above the task bar and restore brings the window back', async () => {
  const page = await open(pathToFileURL(pagePath('fourbars')).href);
  const start = await frameOf(page);
  await page.drag(start.grip, {x: -300, y: 100});
  const moved = await frameOf(page);
  assert.deepEqual([moved.left, moved.top, moved.width, moved.height],
                   [start.left - 300, start.top + 100, start.width, start.height]);
  await page.click('.caption .maximise');
  const view = await page.evaluate(() => [document.documentElement.clientWidth,
                                          document.documentElement.clientHeight -
                                          document.getElementById('taskbar').offsetHeight]);
  const maximised = await frameOf(page);
  assert.deepEqual([maximised.left, maximised.top, maximised.width, maximised.height],
                   [0, 0, ...view]);
  await page.click('.caption .maximise');
  const restored = await frameOf(page);
  assert.deepEqual([restored.left, restored.top, restored.width, restored.height],
                   [moved.left, moved.top, moved.width, moved.height]);
  assert.ok(await page.evaluate(() => document.activeElement ===
                                      document.querySelector('.window button.control')),
            'Button1 keeps the focus');
  assert.deepEqual(await problems(page), []);
});

// The program on a browser that refuses the timers named in the page's fourbarsRefusals.
async function refusing(refusals) {
  const page = await open(pathToFileURL(pagePath('fourbars_refusing_timers')).href);
  await page.evaluate((names) => {
    window.fourbarsRefusals = names;
  }, refusals);
  const pressed = await start(page, () => page.click('.window button.control'));
  await waitInPage(page, () => !!document.querySelector('dialog.error[open]'));
  assert.equal(await page.evaluate(() => document.querySelector('dialog.error p').textContent),
               'No timers available');
  return {page, pressed};
}

test(`${engine}: a refused timer's error box; going on leaves the sequence stalled`, async () => {
  const {page, pressed} = await refusing(['Timer2']);
  await page.click('dialog.error button[value=continue]');
  await waitInPage(page, () => !document.querySelector('dialog.error'));
  // The contraction's 15 frames, however late a busy machine lets them come; then, past the time
  // the refused pause would have ticked, still no more.
  await waitInPage(page, (t) => window.fourbarsFrames.filter((f) => f.time >= t).length >= 15, pressed);
  await new Promise((resolve) => setTimeout(resolve, 1200));
  assert.equal((await framesSince(page, pressed)).length, 15, 'contracting, then no pause tick');
  assert.deepEqual(await problems(page), []);
});

test(`${engine}: a refused timer's error box; ending ends the program`, async () => {
  const {page} = await refusing(['Timer1']);
  await page.click('dialog.error button[value=end]');
  await waitInPage(page, () => !document.querySelector('#ended').hidden);
  assert.equal(await page.evaluate(() => document.querySelector('#ended').textContent),
               'Fourbars has ended with exit code 1.');
  assert.deepEqual(await problems(page), []);
});
