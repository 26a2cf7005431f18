// What the tests of the page share: the pages of a web build, Chromium driven by playwright-core,
// the fake clock stepped with the page's own tasks let through, the canvas read back, and the
// native recorder's pictures of the same schedule.

import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {followDeadlines} from '../../tools/web/chromium.mjs';
import {decodePng} from './png.mjs';

export {
  endMessage, kFakeClockStart, launch, press, runFor, settle, waitForWindow,
} from '../../tools/web/chromium.mjs';

export const kPaintArea = {left: 10, top: 30, width: 400, height: 400};
export const kButton = {left: 8, top: 432, width: 75, height: 25};
export const kClient = {width: 429, height: 495};
export const kFrameCorner = {left: 928, top: 114};
// The fixed colour that stands for the desktop's where there is none.
export const kDesktop = [58, 110, 165];
export const kBlue = [0, 0, 255];
export const kAmber = [200, 160, 0];
export const kTeal = [0, 160, 200];
// How late a tick may come and still count as on time (the timer queue's tolerance).
export const kOnTimeTolerance = 2;

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: the test runs from CTest (tests/web)`);
  return value;
}

export function pagePath(name) {
  const build = required('FOURBARS_WEB_BUILD');
  return name === 'fourbars' ? path.join(build, 'fourbars.html')
                             : path.join(build, 'tests/web/programs', `${name}.html`);
}

// Records, in the page, the time of every frame the program puts on the canvas, the colour its
// bars are filled with, and the deadline the timer source was woken for. The program puts a
// frame on the canvas with putImageData, and asks the page for each wake-up through
// FourbarsPage.wakeAt, as followDeadlines keeps it. The fill is the first colour in the frame's
// rectangle that is neither the borders' black nor the desktop's (where the bars' sweep has not
// reached).
function recordFrames() {
  window.fourbarsFrames = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let inFrame = false;
  CanvasRenderingContext2D.prototype.putImageData = function(image, dx, dy, x, y, w, h) {
    if (!inFrame) {
      inFrame = true;
      queueMicrotask(() => {
        inFrame = false;
      });
      window.fourbarsFrames.push(
          {time: performance.now(), fill: null, deadline: window.fourbarsDeadline});
    }
    const frame = window.fourbarsFrames[window.fourbarsFrames.length - 1];
    const words = new Uint32Array(image.data.buffer, image.data.byteOffset, image.width * image.height);
    for (let row = y; row < y + h && frame.fill === null; ++row) {
      for (let column = x; column < x + w; ++column) {
        const word = words[row * image.width + column];
        if ((word & 0xffffff) !== 0 && (word & 0xffffff) !== 0xa56e3a) {
          frame.fill = [word & 0xff, (word >> 8) & 0xff, (word >> 16) & 0xff];
          break;
        }
      }
    }
    return put.apply(this, arguments);
  };
}

// A page of the build opened in a new context. `clock`: install the fake clock before the page
// loads. `served`: through an address of a static web server (answered by playwright) instead of
// file://. `initScripts` run in the page before its own. The rest are the context's options (a
// viewport, touch, a phone's).
export async function openPage(browser, name = 'fourbars',
                               {clock = false, served = false, initScripts = [], ...device} = {}) {
  const context = await browser.newContext({viewport: {width: 1440, height: 720}, ...device});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (clock) await page.clock.install({time: 0});
  for (const script of [followDeadlines, recordFrames, ...initScripts]) {
    await page.addInitScript(script);
  }
  const file = pagePath(name);
  if (served) {
    const address = `http://fourbars.test/${path.basename(file)}`;
    const requests = [];
    await page.route('**/*', (route) => {
      requests.push(route.request().url());
      if (route.request().url() !== address) return route.abort();
      return route.fulfill({contentType: 'text/html', body: readFileSync(file)});
    });
    await page.goto(address);
    page.requests = requests;
  } else {
    await page.goto(pathToFileURL(file).href);
  }
  page.errors = errors;
  return page;
}

// The canvas read back with getImageData, as words 0xAABBGGRR (bytes R, G, B, A).
export async function canvasWords(page) {
  const bytes = await page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  const buffer = Buffer.from(bytes, 'base64');
  return new Uint32Array(buffer.buffer, buffer.byteOffset, buffer.length / 4);
}

export function word([red, green, blue]) {
  return (0xff000000 | blue << 16 | green << 8 | red) >>> 0;
}

// A digest of the canvas, computed in the page: a whole frame crosses to the test only when it
// differs.
export function canvasDigest(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const words = new Uint32Array(data.buffer);
    let hash = 0x811c9dc5;
    for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 16777619) >>> 0;
    return hash;
  });
}

export function digest(words) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 16777619) >>> 0;
  return hash;
}

// The native recorder's pictures of the paint area at the given times after start-up, with
// Button1 pressed at `presses`, as words 0xAABBGGRR.
export function recordedFrames(presses, times) {
  const folder = mkdtempSync(path.join(tmpdir(), 'fourbars-web-'));
  try {
    const stills = times.flatMap((time) => ['--still', `${time}:${path.join(folder, `${time}.png`)}`]);
    execFileSync(required('FOURBARS_RECORD'),
                 ['--press', presses.join(','), '--duration', String(Math.max(...times) + 1),
                  ...stills]);
    return new Map(times.map((time) => {
      const {width, height, rgba} = decodePng(readFileSync(path.join(folder, `${time}.png`)));
      if (width !== kPaintArea.width || height !== kPaintArea.height) {
        throw new Error(`the recorder's picture is ${width} × ${height}`);
      }
      return [time, new Uint32Array(rgba.buffer, rgba.byteOffset, width * height)];
    }));
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// The first pixel at which two frames differ, as text, or null.
export function firstDifference(actual, expected) {
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) {
      const hex = (w) => '#' + [w & 0xff, (w >> 8) & 0xff, (w >> 16) & 0xff]
                               .map((c) => c.toString(16).padStart(2, '0')).join('');
      return `at (${i % kPaintArea.width}, ${Math.floor(i / kPaintArea.width)}): ` +
             `${hex(actual[i])} instead of ${hex(expected[i])}`;
    }
  }
  return null;
}

export function framesOf(page) {
  return page.evaluate(() => window.fourbarsFrames);
}


// The frame of the first step of the second contraction (3530 ms after the press), where the
// cycle that repeats every 4100 ms begins, and the number of frames in a cycle.
export const kSteadyCycleFrame = 15 + 1 + 35 + 1;
export const kCycleFrames = 72;

// How late each frame's tick came after the deadline the program had asked to be woken for, and
// the lengths of the steady cycles. `frames` are those after the press.
export function tickTimes(frames) {
  const lateness = frames.map((frame) => frame.time - frame.deadline);
  const cycleStarts = [];
  for (let i = kSteadyCycleFrame; i < frames.length; i += kCycleFrames) {
    cycleStarts.push(frames[i].time);
  }
  return {
    lateness,
    cycleLengths: cycleStarts.slice(1).map((t, i) => t - cycleStarts[i]),
    // How far each cycle's start lies from where whole cycles of 4100 ms from the first put it.
    drift: cycleStarts.map((t, i) => t - cycleStarts[0] - 4100 * i),
  };
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}
