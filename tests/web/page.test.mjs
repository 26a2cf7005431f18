// The page as the window, under the browser's fake clock: its look, the frames of a whole cycle
// and of presses at awkward moments against the native recorder's, the keyboard and the close box.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {
  canvasDigest, canvasWords, digest, endMessage, firstDifference, framesOf, kBlue, kButton, kClient,
  kDesktop, kFakeClockStart, kFrameCorner, kPaintArea, launch, openPage, press, recordedFrames,
  settle, waitForWindow, word,
} from './harness.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

// Where the page puts the window's parts, relative to the client area.
function layoutOf(page) {
  return page.evaluate(() => {
    const frame = document.querySelector('.window');
    const client = frame.querySelector('.client').getBoundingClientRect();
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return {left: r.left - client.left, top: r.top - client.top, width: r.width, height: r.height};
    };
    const icon = frame.querySelector('.caption .icon');
    return {
      title: document.title,
      caption: frame.querySelector('.caption .title').textContent,
      frame: {left: frame.getBoundingClientRect().left, top: frame.getBoundingClientRect().top},
      client: {width: client.width, height: client.height},
      clientColour: getComputedStyle(frame.querySelector('.client')).backgroundColor,
      canvas: box(frame.querySelector('canvas')),
      canvasSize: [frame.querySelector('canvas').width, frame.querySelector('canvas').height],
      button: box(frame.querySelector('button.control')),
      buttonText: frame.querySelector('button.control').textContent,
      focused: document.activeElement === frame.querySelector('button.control'),
      focusable: [...document.querySelectorAll('button, canvas, [tabindex]')]
                     .filter((e) => e.tabIndex >= 0).length,
      icon: {width: icon.naturalWidth, height: icon.naturalHeight, complete: icon.complete},
      pageIcons: [...document.querySelectorAll('link[rel=icon]')].map((l) => l.sizes.value),
    };
  });
}

for (const served of [false, true]) {
  test(`the page ${served ? 'from a web server' : 'from file://'} is the window, ` +
       'with its untouched paint area in the desktop colour', async () => {
    const page = await openPage(browser, 'fourbars', {served});
    await waitForWindow(page);
    await page.waitForFunction(() => document.querySelector('.caption .icon').complete);
    const layout = await layoutOf(page);
    assert.equal(layout.title, 'Form1');
    assert.equal(layout.caption, 'Form1');
    assert.deepEqual(layout.frame, kFrameCorner);
    assert.deepEqual(layout.client, kClient);
    assert.equal(layout.clientColour, `rgb(${kDesktop.join(', ')})`);
    assert.deepEqual(layout.canvas, kPaintArea);
    assert.deepEqual(layout.canvasSize, [kPaintArea.width, kPaintArea.height]);
    assert.deepEqual(layout.button, kButton);
    assert.equal(layout.buttonText, 'Button1');
    assert.ok(layout.focused, 'Button1 has the focus');
    assert.equal(layout.focusable, 1, 'Button1 is the only control the keyboard reaches');
    assert.deepEqual(layout.icon, {width: 16, height: 16, complete: true});
    assert.deepEqual(layout.pageIcons, ['16x16', '32x32', '48x48', '64x64', '128x128', '256x256']);

    const words = await canvasWords(page);
    assert.ok(words.every((w) => w === word(kDesktop)), 'every pixel is the desktop colour');
    if (served) assert.deepEqual(page.requests, ['http://fourbars.test/fourbars.html']);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

// Presses at the fake clock's P0 + each press time; the canvas compared, a little after each
// 30 ms step, with the recorder's picture of the same moment. The clock moves 5 ms at a time,
// and the page's own tasks run between steps, so that a timer the program arms after one
// deadline is armed before the next: with presses at multiples of 5 ms, every deadline falls on a
// multiple of 5 ms and no step ends on one.
async function compareFrames(presses, end) {
  const times = [];
  for (let t = 7; t <= end; t += 30) times.push(t);
  const expected = recordedFrames(presses, times);
  const page = await openPage(browser, 'fourbars', {clock: true});
  await waitForWindow(page);
  await page.clock.pauseAt(kFakeClockStart);
  const pending = [...presses];
  const differences = [];
  let now = 0;
  for (const time of times) {
    while (now < time) {
      const next = Math.min(time, now + 5 - (now % 5), pending.length ? pending[0] : Infinity);
      await page.clock.runFor(next - now);
      now = next;
      await settle(page);
      while (pending.length && pending[0] === now) {
        pending.shift();
        await press(page);
      }
    }
    const want = expected.get(time);
    if ((await canvasDigest(page)) !== digest(want)) {
      differences.push(`${time} ms: ${firstDifference(await canvasWords(page), want)}`);
    }
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
  return differences;
}

test('the frames of the first press and a whole cycle after it are the recorder\'s', async () => {
  // The blue contraction, the pauses and the first expansion, and the steady cycle from 3530 ms
  // to 7630 ms.
  assert.deepEqual(await compareFrames([0], 7660), []);
});

for (const [name, presses, end] of [
  ['mid-contraction', [0, 215], 2300],
  ['late in the pause after contracting, which overlaps the two moving timers', [0, 1100], 2800],
]) {
  test(`a press ${name} draws what the recorder draws`, async () => {
    assert.deepEqual(await compareFrames(presses, end), []);
  });
}

test('Space and Enter press the focused button; holding Enter presses it once', async () => {
  const page = await openPage(browser, 'fourbars', {clock: true});
  await waitForWindow(page);
  await page.clock.pauseAt(kFakeClockStart);
  await page.evaluate(() => {
    window.presses = 0;
    document.querySelector('button.control').addEventListener('click', () => ++window.presses);
  });
  await page.keyboard.press('Space');
  await settle(page);
  await page.clock.runFor(35);
  await settle(page);
  const frames = await framesOf(page);
  assert.deepEqual(frames.at(-1).fill, kBlue, 'the first step is drawn in blue');
  assert.equal(frames.at(-1).time, kFakeClockStart + 30);

  await page.keyboard.press('Enter');
  await page.keyboard.down('Enter');
  await page.keyboard.down('Enter');
  await page.keyboard.down('Enter');
  await page.keyboard.up('Enter');
  await settle(page);
  assert.equal(await page.evaluate(() => window.presses), 3);
  await page.context().close();
});

test('the close box ends the program with exit code 0; nothing is drawn after it', async () => {
  const page = await openPage(browser, 'fourbars', {clock: true});
  await waitForWindow(page);
  await page.clock.pauseAt(kFakeClockStart);
  await press(page);
  for (let i = 0; i < 10; ++i) {
    await page.clock.runFor(30);
    await settle(page);
  }
  const before = (await framesOf(page)).length;
  await page.evaluate(() => document.querySelector('.caption .close').click());
  assert.equal(await endMessage(page), 'Fourbars has ended with exit code 0.');
  assert.equal(await page.locator('.window').count(), 0, 'the window is gone');
  for (let i = 0; i < 100; ++i) {
    await page.clock.runFor(50);
    await settle(page);
  }
  assert.equal((await framesOf(page)).length, before);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
