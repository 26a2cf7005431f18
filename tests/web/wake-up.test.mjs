// The page's timer wake-up (FourbarsPage.wakeAt in WebPage.js) against a fake clock, run in node:
// the script is loaded with a fake setTimeout, MessageChannel and performance.now, and a browser
// that fires a long timeout late, as Firefox does (by up to an eighth of its delay), still wakes
// the program on time: never early, at most the millisecond that setTimeout rounds to late.

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';
import vm from 'node:vm';

const kScript = path.join(path.dirname(fileURLToPath(import.meta.url)),
                          '../../platform/backends/web/WebPage.js');
const kTimerWakeUp = 0;

// A browser's event loop on a fake clock: tasks (messages) run before timers; a timer of `delay`
// ms fires `lateness(delay)` ms after it is due.
function fakeBrowser(lateness) {
  const clock = {now: 0, tasks: [], timers: new Map(), lastTimer: 0, inTimer: false, armed: []};
  const context = {
    Module: {},
    performance: {now: () => clock.now},
    MessageChannel: class {
      constructor() {
        this.port1 = {onmessage: null};
        this.port2 = {postMessage: () => clock.tasks.push(() => this.port1.onmessage({}))};
      }
    },
    setTimeout(callback, delay) {
      assert.ok(Number.isInteger(delay) && delay >= 0, `a whole delay: ${delay}`);
      assert.ok(!clock.inTimer, 'armed from a message, not nested in a timer callback');
      clock.armed.push(delay);
      clock.timers.set(++clock.lastTimer, {at: clock.now + delay + lateness(delay), callback});
      return clock.lastTimer;
    },
    clearTimeout(id) {
      clock.timers.delete(id);
    },
  };
  vm.runInNewContext(`${readFileSync(kScript, 'utf8')}\nthis.FourbarsPage = FourbarsPage;`, context);
  const page = context.FourbarsPage;
  // Runs until `until` ms and returns the times the program was woken.
  clock.runUntil = (until) => {
    const wakeUps = [];
    for (;;) {
      while (clock.tasks.length > 0) clock.tasks.shift()();
      for (let code; (code = page.takeEvent()) !== -1;) {
        assert.equal(code, kTimerWakeUp);
        wakeUps.push(clock.now);
      }
      const [next] = [...clock.timers].sort((a, b) => a[1].at - b[1].at);
      if (!next || next[1].at > until) break;
      clock.timers.delete(next[0]);
      clock.now = Math.max(clock.now, next[1].at);
      clock.inTimer = true;
      next[1].callback();
      clock.inTimer = false;
    }
    clock.now = Math.max(clock.now, until);
    return wakeUps;
  };
  return {clock, page};
}

// Firefox's: late by up to an eighth of a long delay; a short one on time.
const firefoxLike = (delay) => (delay > 120 ? delay / 8 : 0);
const onTime = () => 0;

test('a deadline is met, neither early nor more than the rounding late, however far it lies', () => {
  for (const lateness of [onTime, firefoxLike]) {
    for (const delay of [0, 0.4, 29.7, 30, 119.5, 120.5, 500, 999.99, 1000, 4100]) {
      const {clock, page} = fakeBrowser(lateness);
      clock.now = 100.25;
      const deadline = clock.now + delay;
      page.wakeAt(deadline);
      const wakeUps = clock.runUntil(deadline + 1000);
      assert.equal(wakeUps.length, 1, `one wake-up for ${delay} ms`);
      assert.ok(wakeUps[0] >= deadline, `not early for ${delay} ms: ${wakeUps[0]}`);
      assert.ok(wakeUps[0] < deadline + 1, `on time for ${delay} ms (${lateness.name}): ${wakeUps[0]}`);
    }
  }
});

test('a near deadline is one timeout; a far one is approached in halves, then one timeout', () => {
  const {clock, page} = fakeBrowser(onTime);
  page.wakeAt(30);
  clock.runUntil(100);
  assert.deepEqual(clock.armed, [30]);
  clock.armed = [];
  page.wakeAt(1100);
  clock.runUntil(1200);
  assert.deepEqual(clock.armed, [500, 250, 125, 62, 63]);
});

test('a new deadline replaces the one approached, and none cancels it', () => {
  const {clock, page} = fakeBrowser(firefoxLike);
  page.wakeAt(1000);
  assert.deepEqual(clock.runUntil(600), []);
  page.wakeAt(700.5);
  assert.deepEqual(clock.runUntil(2000), [701]);
  page.wakeAt(3000);
  clock.runUntil(2800);
  page.wakeAt(null);
  assert.deepEqual(clock.runUntil(5000), [], 'cancelled');
  // Several calls within one task arm once, for the last.
  page.wakeAt(5500);
  page.wakeAt(5030);
  assert.deepEqual(clock.runUntil(6000), [5030]);
});
