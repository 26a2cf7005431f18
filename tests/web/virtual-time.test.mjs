// The ticks under the DevTools protocol's virtual time, which, unlike the fake clock, keeps the
// browser's own timer rules: setTimeout cutting a delay to whole milliseconds, the 4 ms minimum
// for nested timers and the coarse performance.now(). And a page throttled as a hidden one is,
// whose pauses stay whole when it is shown again.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {
  framesOf, kCycleFrames, kOnTimeTolerance, kSteadyCycleFrame, launch, openPage, press,
  tickTimes, waitForWindow,
} from './harness.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

// A hidden page's timers, as Chromium throttles them: while `fourbarsThrottle` is set, every
// timer waits for the next multiple of that many milliseconds (1 s for a page in a background
// tab, 1 min once it has been hidden for long). When it is cleared, the page is shown again and
// every waiting timer falls due when it was asked to.
function throttleTimers() {
  window.fourbarsThrottle = 0;
  const set = window.setTimeout;
  const clear = window.clearTimeout;
  const waiting = new Map();
  let lastId = 0;
  const arm = (id, delay) => {
    const timer = waiting.get(id);
    timer.handle = set(() => {
      waiting.delete(id);
      timer.callback();
    }, delay);
  };
  window.setTimeout = (callback, delay = 0) => {
    const id = ++lastId;
    const now = performance.now();
    waiting.set(id, {callback, due: now + delay});
    const align = window.fourbarsThrottle;
    arm(id, align > 0 ? Math.ceil((now + delay) / align) * align - now : delay);
    return id;
  };
  window.clearTimeout = (id) => {
    const timer = waiting.get(id);
    if (!timer) return;
    clear(timer.handle);
    waiting.delete(id);
  };
  window.showPage = () => {
    window.fourbarsThrottle = 0;
    for (const [id, timer] of waiting) {
      clear(timer.handle);
      arm(id, Math.max(0, timer.due - performance.now()));
    }
  };
}

async function virtualPage({throttled = false} = {}) {
  const page = await openPage(browser, 'fourbars', {initScripts: throttled ? [throttleTimers] : []});
  await waitForWindow(page);
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setVirtualTimePolicy', {policy: 'pause'});
  // Lets virtual time run for `ms`; a step ends a little after a deadline, never on one.
  page.advance = async (ms) => {
    const expired = new Promise((resolve) => session.once('Emulation.virtualTimeBudgetExpired',
                                                           resolve));
    await session.send('Emulation.setVirtualTimePolicy', {policy: 'advance', budget: ms});
    await expired;
  };
  return page;
}

test('under virtual time every tick comes on time and the cycle does not drift', async () => {
  const page = await virtualPage();
  await press(page, {settled: false});
  await page.advance(3530 + 3 * 4100 + 17);
  const frames = (await framesOf(page)).slice(1);
  assert.ok(frames.length >= kSteadyCycleFrame + 3 * kCycleFrames);
  const {lateness, cycleLengths, drift} = tickTimes(frames);
  assert.ok(lateness.every((late) => late > -1e-6), 'no tick before its deadline');
  assert.ok(lateness.every((late) => late <= kOnTimeTolerance),
            `every tick on time: worst ${Math.max(...lateness)} ms`);
  assert.equal(cycleLengths.length, 3);
  // A wake-up that the coarse clock reads as 0.1 ms early is set again, for a whole
  // millisecond, which puts that one tick a millisecond late and nothing after it.
  assert.ok(drift.every((d) => Math.abs(d) <= 1.15), `cycles of ${cycleLengths} ms`);
  await page.context().close();
});

for (const [name, align, hidden] of [
  ['in a background tab', 1000, 9000],
  ['for long (a minute between wake-ups)', 60000, 130000],
]) {
  test(`a page hidden ${name} keeps every pause whole and runs on time when shown again`,
       async () => {
         const page = await virtualPage({throttled: true});
         await press(page, {settled: false});
         // Hidden from the 14th step on, whose wake-up is armed already: the 15th step, which ends
         // the contraction and starts the pause, comes late.
         await page.advance(407);
         await page.evaluate((ms) => {
           window.fourbarsThrottle = ms;
         }, align);
         await page.advance(hidden);
         await page.evaluate(() => window.showPage());
         const shownAt = await page.evaluate(() => performance.now());
         await page.advance(2 * 4100 + 3 * 4100 + 17);
         const frames = (await framesOf(page)).slice(1);

         const gaps = frames.slice(1).map((frame, i) => ({
           gap: frame.time - frames[i].time,
           pause: frame.fill.join() !== frames[i].fill.join(),  // a pause's frame recolours
           time: frame.time,
           // Where the queue counts the period from: the due time of a tick that came on time,
           // the moment of one that came later.
           from: frames[i].time - frames[i].deadline <= kOnTimeTolerance ? frames[i].deadline
                                                                          : frames[i].time,
           deadline: frame.deadline,
         }));
         // A pause started by a tick that came late is counted from that tick's moment, so no
         // pause is cut short, however late its tick. (The moment is read a little after the
         // start, once the frame is drawn.)
         const pauses = gaps.filter((g) => g.pause);
         assert.ok(pauses.length >= 4);
         for (const {from, deadline, time} of pauses) {
           assert.ok(deadline - from >= 1000 - 0.15,
                     `a pause of ${deadline - from} ms before the frame at ${time}`);
         }
         // Shown again, the sequence runs at its own pace: a full cycle after the first pause
         // that follows, the timeline repeats every 4100 ms.
         const shown = gaps.filter((g) => g.time > shownAt);
         const firstPause = shown.findIndex((g) => g.pause);
         const after = shown.slice(firstPause + 1);
         assert.ok(after.length > 2 * kCycleFrames);
         for (const {from, deadline, pause, time} of after) {
           const expected = pause ? 1000 : 30;
           assert.ok(Math.abs(deadline - from - expected) <= 0.15 && time - deadline <= kOnTimeTolerance,
                     `${deadline - from} ms instead of ${expected} ms before the frame at ${time}`);
         }
         await page.context().close();
       });
}
