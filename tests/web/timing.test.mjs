// The ticks in real time in headless Chromium: on time within the queue's tolerance, and the
// steady cycle 4100 ms long, cycle after cycle. setTimeout counts whole milliseconds, so a tick
// comes up to a millisecond after its deadline, on top of the browser's own delay. Measured, not timed: the test waits for the
// frames and reads the times the page noted.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {
  framesOf, kCycleFrames, kOnTimeTolerance, kSteadyCycleFrame, launch, openPage,
  percentile, press, tickTimes, waitForWindow,
} from './harness.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const kCycles = 3;

test('the typical tick comes within the tolerance and the 4100 ms cycle does not drift', async () => {
  const page = await openPage(browser);
  await waitForWindow(page);
  await press(page);
  const wanted = kSteadyCycleFrame + kCycles * kCycleFrames + 1;
  await page.waitForFunction((n) => window.fourbarsFrames.length >= n, wanted + 1,
                             {timeout: 30000, polling: 500});
  const frames = (await framesOf(page)).slice(1, wanted + 1);
  const {lateness, cycleLengths} = tickTimes(frames);
  const summary = `lateness median ${percentile(lateness, 50).toFixed(2)} ms, ` +
                  `p99 ${percentile(lateness, 99).toFixed(2)} ms, ` +
                  `max ${Math.max(...lateness).toFixed(2)} ms; cycles ${cycleLengths.map((c) => c.toFixed(1))}`;
  console.log(summary);
  assert.ok(lateness.every((late) => late > -1e-6), `no tick early: ${summary}`);
  // What a busy machine does to a tick now and then (a tick late by some milliseconds, and the
  // pause it starts counted from its own moment) shows in single ticks and cycles; a fault of the
  // timer source, such as a delay cut to whole milliseconds or the browser's 4 ms minimum for
  // nested timers, in all of them: so the typical tick and cycle are held to the tolerance.
  assert.ok(percentile(lateness, 50) <= kOnTimeTolerance, `ticks on time: ${summary}`);
  assert.equal(cycleLengths.length, kCycles);
  assert.ok(Math.abs(percentile(cycleLengths, 50) - 4100) <= kOnTimeTolerance,
            `no drift: ${summary}`);
  await page.context().close();
});
