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

test('ticks come within the tolerance and the 4100 ms cycle does not drift', async () => {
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
  // A tick now and then comes later than the tolerance on a busy machine; what that costs is a
  // period counted from its own moment, which the cycle lengths below would show.
  const onTime = lateness.filter((late) => late <= kOnTimeTolerance).length / lateness.length;
  assert.ok(onTime >= 0.95, `${(onTime * 100).toFixed(1)} % of the ticks on time: ${summary}`);
  assert.equal(cycleLengths.length, kCycles);
  assert.ok(cycleLengths.every((length) => Math.abs(length - 4100) <= kOnTimeTolerance),
            `no drift: ${summary}`);
  await page.context().close();
});
