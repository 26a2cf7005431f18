// Headless Chromium for driving the page from node, shared by the page's tests, its benchmarks and
// the run command's screenshots: the system's Chromium (playwright-core downloads none), the fake
// clock stepped with the page's own tasks let through, and presses that wait for nothing.

import {accessSync, constants} from 'node:fs';
import path from 'node:path';

import {chromium} from 'playwright-core';

// Chromium from FOURBARS_CHROMIUM, or the first `chromium` on PATH.
export function chromiumPath() {
  if (process.env.FOURBARS_CHROMIUM) return process.env.FOURBARS_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error('chromium is not on PATH (or set FOURBARS_CHROMIUM)');
}

export function launch() {
  // Without these Chromium keeps reaching for Google's services, which a closed network refuses.
  return chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run',
           '--disable-sync'],
  });
}

// A page script, run before the page's own or, where a driver has no such script, right after it
// loaded: keeps the last deadline the program asked the page to wake it for
// (FourbarsPage.wakeAt) in window.fourbarsDeadline, so that a frame can be set against the
// deadline it was woken for.
export function followDeadlines() {
  window.fourbarsDeadline = null;
  const follow = (page) => {
    const wakeAt = page.wakeAt;
    page.wakeAt = (time) => {
      if (time !== null) window.fourbarsDeadline = time;
      return wakeAt(time);
    };
  };
  if (window.FourbarsPage) {
    follow(window.FourbarsPage);
    return;
  }
  let page;
  Object.defineProperty(window, 'FourbarsPage', {
    configurable: true,
    get: () => page,
    set: (value) => {
      page = value;
      follow(value);
    },
  });
}

export function waitForWindow(page) {
  return page.waitForSelector('.window:not([hidden])');
}

// Where a test pauses the fake clock, installed at 0 before the page loads, once the window has
// come. The fake clock runs in real time until then, so this lies well past the slowest load: at
// 1000 ms a page that took longer to load on a busy two-core machine found its clock already
// past the pause ("Cannot fast-forward to the past").
export const kFakeClockStart = 60000;

// Lets the page's queued tasks run, among them the message that arms the timer for the deadline
// the program asked for last. Workaround(playwright's fake clock): it fakes timers, not messages,
// and moves time on without waiting for them, so a tick after a press or a read came a step late
// now and then.
export function settle(page) {
  return page.evaluate(() => new Promise((resolve) => {
    let rounds = 4;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => (--rounds > 0 ? channel.port2.postMessage(null) : resolve());
    channel.port2.postMessage(null);
  }));
}

// Presses Button1 as a click on it does. Workaround(playwright under virtual time): page.click()
// waits for the page to be drawn, which paused virtual time never lets happen, and hangs; so does
// a message round trip, so `settled` false leaves them.
export async function press(page, {settled = true} = {}) {
  await page.evaluate(() => document.querySelector('.window button.control').click());
  if (settled) await settle(page);
}

// Moves the fake clock on by `ms` in steps of at most `step`, letting the page's tasks run after
// each, so that a timer armed after one deadline is armed before the next.
export async function runFor(page, ms, step = 5) {
  for (let done = 0; done < ms;) {
    const next = Math.min(ms - done, step);
    await page.clock.runFor(next);
    done += next;
    await settle(page);
  }
}

// The page's last words, once the program has ended.
export async function endMessage(page) {
  const element = await page.waitForSelector('#ended:not([hidden])');
  return element.textContent();
}
