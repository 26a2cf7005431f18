// The page's window as a desktop window: moved by its caption with mouse, pen and touch, sized by
// its edges, maximised and restored, minimised to the task bar while the program draws on, its
// place at start, its window menu from the keyboard, what a screen reader finds, and the way to
// start the page again after the end.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {
  canvasDigest, digest, endMessage, firstDifference, framesOf, kButton, kClient, kFakeClockStart,
  kFrameCorner, kPaintArea, launch, openPage, pagePath, press, recordedFrames, runFor, settle,
  waitForWindow,
} from './harness.mjs';
import {decodePng} from './png.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());

const kTaskBarHeight = 30;

// The frame, the client area and the paint area, in the view's coordinates.
function geometry(page) {
  return page.evaluate(() => {
    const rect = (element) => {
      const r = element.getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height};
    };
    const frame = document.querySelector('.window');
    return {
      frame: rect(frame),
      client: rect(frame.querySelector('.client')),
      canvas: rect(frame.querySelector('canvas')),
      button: rect(frame.querySelector('button.control')),
      title: rect(frame.querySelector('.caption .title')),
      visible: frame.checkVisibility(),
      scroll: [window.scrollX, window.scrollY],
      focused: document.activeElement === frame.querySelector('button.control'),
    };
  });
}

function centre(box) {
  return {x: box.left + box.width / 2, y: box.top + box.height / 2};
}

// Drags from `from` by `by` in steps, with the mouse, a pen (through the DevTools protocol, which
// playwright's mouse cannot make) or a finger.
async function drag(page, pointer, from, by) {
  const steps = 5;
  const at = (i) => ({x: from.x + (by.x * i) / steps, y: from.y + (by.y * i) / steps});
  if (pointer === 'mouse') {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= steps; ++i) await page.mouse.move(at(i).x, at(i).y);
    await page.mouse.up();
    return;
  }
  const session = await page.context().newCDPSession(page);
  if (pointer === 'pen') {
    const pen = (type, point, buttons) => session.send('Input.dispatchMouseEvent', {
      type, ...point, button: 'left', buttons, clickCount: 1, pointerType: 'pen'});
    await pen('mousePressed', from, 1);
    for (let i = 1; i <= steps; ++i) await pen('mouseMoved', at(i), 1);
    await pen('mouseReleased', at(steps), 0);
  } else {
    const touch = (type, points) =>
      session.send('Input.dispatchTouchEvent', {type, touchPoints: points});
    await touch('touchStart', [from]);
    for (let i = 1; i <= steps; ++i) await touch('touchMove', [at(i)]);
    await touch('touchEnd', []);
  }
  await session.detach();
}

async function windowPage(options = {}) {
  const page = await openPage(browser, 'fourbars', options);
  await waitForWindow(page);
  return page;
}

for (const pointer of ['mouse', 'pen', 'touch']) {
  test(`a drag of the caption with ${pointer === 'touch' ? 'a finger' : `the ${pointer}`} ` +
       'moves the window by the drag, the focus left on Button1', async () => {
    const page = await openPage(browser, 'fourbars', {hasTouch: pointer === 'touch'});
    await waitForWindow(page);
    const start = await geometry(page);
    assert.deepEqual([start.frame.left, start.frame.top], [kFrameCorner.left, kFrameCorner.top]);
    await drag(page, pointer, centre(start.title), {x: -300, y: 120});
    const moved = await geometry(page);
    assert.deepEqual([moved.frame.left, moved.frame.top],
                     [kFrameCorner.left - 300, kFrameCorner.top + 120]);
    assert.deepEqual([moved.client.width, moved.client.height], [kClient.width, kClient.height]);
    assert.ok(moved.focused, 'Button1 keeps the focus');
    assert.deepEqual(moved.scroll, [0, 0]);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test('a drag far beyond the view keeps enough of the caption in it to drag the window back',
     async () => {
  const page = await windowPage();
  const view = await page.evaluate(() => [document.documentElement.clientWidth, innerHeight]);
  for (const [by, check] of [
    [{x: -3000, y: -3000}, (g) => g.title.left + g.title.width >= 40 && g.frame.top === 0],
    [{x: 3000, y: 3000}, (g) => g.title.left <= view[0] - 40 &&
                                g.frame.top + 24 <= view[1] - kTaskBarHeight],
  ]) {
    const from = centre((await geometry(page)).title);
    await drag(page, 'mouse', from, by);
    const g = await geometry(page);
    assert.ok(check(g), `after a drag by ${by.x}, ${by.y}: ${JSON.stringify(g.frame)}`);
  }
  // And back: the caption is still there to grab.
  const from = centre((await geometry(page)).title);
  await drag(page, 'mouse', {x: Math.max(from.x, 5), y: from.y}, {x: -200, y: -200});
  assert.ok((await geometry(page)).frame.top < view[1]);
  await page.context().close();
});

// The pixels of the canvas as the screen shows them, from a screenshot of the paint area, as
// words 0xAABBGGRR.
async function screenWords(page) {
  const canvas = await page.$('canvas');
  const {width, height, rgba} = decodePng(await canvas.screenshot({animations: 'allow'}));
  assert.deepEqual([width, height], [kPaintArea.width, kPaintArea.height]);
  return new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
}

test('sizing from the edges keeps the paint area\'s place and pixels and hides what falls ' +
     'outside', async () => {
  const page = await windowPage({clock: true});
  await page.clock.pauseAt(kFakeClockStart);
  await press(page);
  await runFor(page, 307);
  const pixels = await canvasDigest(page);
  const start = await geometry(page);
  const corner = {x: start.frame.left + start.frame.width - 1,
                  y: start.frame.top + start.frame.height - 1};
  await drag(page, 'mouse', corner, {x: -100, y: -150});
  let g = await geometry(page);
  assert.deepEqual([g.client.width, g.client.height], [kClient.width - 100, kClient.height - 150]);
  assert.deepEqual([g.frame.left, g.frame.top], [start.frame.left, start.frame.top]);
  assert.deepEqual([g.canvas.left - g.client.left, g.canvas.top - g.client.top],
                   [kPaintArea.left, kPaintArea.top]);
  assert.equal(await canvasDigest(page), pixels, 'the paint area keeps its pixels');
  // Button1 (at 432 in the client area) lies below the client area's 345 rows: hidden.
  const hit = await page.evaluate(({x, y}) => document.elementFromPoint(x, y).className,
                                  centre(g.button));
  assert.notEqual(hit, 'control');

  // The left edge: the frame's left side follows it, the controls stay put in the client area.
  await drag(page, 'mouse', {x: g.frame.left - 2, y: g.frame.top + 100}, {x: -50, y: 0});
  g = await geometry(page);
  assert.equal(g.frame.left, start.frame.left - 50);
  assert.equal(g.client.width, kClient.width - 50);
  assert.deepEqual([g.canvas.left - g.client.left, g.canvas.top - g.client.top],
                   [kPaintArea.left, kPaintArea.top]);
  // The top edge, back to full height: the frame's bottom stays; above the page's top it stops.
  const bottom = g.frame.top + g.frame.height;
  await drag(page, 'mouse', {x: g.frame.left + 200, y: g.frame.top - 2}, {x: 0, y: -100});
  g = await geometry(page);
  assert.equal(g.client.height, kClient.height - 50);
  assert.equal(g.frame.top + g.frame.height, bottom);
  await drag(page, 'mouse', {x: g.frame.left + 200, y: g.frame.top - 2}, {x: 0, y: -500});
  g = await geometry(page);
  assert.deepEqual([g.frame.top, g.client.height],
                   [0, kClient.height - 50 + start.frame.top - 100]);
  const shown = await page.evaluate(({x, y}) => document.elementFromPoint(x, y).textContent,
                                    centre(g.button));
  assert.equal(shown, 'Button1', 'Button1 shows again where it was');
  assert.equal(await canvasDigest(page), pixels);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('maximise, by its button and by a double-click on the caption, fills the view; restore ' +
     'brings back the place and size', async () => {
  const page = await windowPage();
  const view = await page.evaluate(() => [document.documentElement.clientWidth, innerHeight]);
  const start = await geometry(page);
  const button = (name) => page.locator(`.caption button[aria-label="${name}"]`);
  for (const maximise of [
    () => button('Maximise').click(),
    () => page.mouse.dblclick(centre(start.title).x, centre(start.title).y),
  ]) {
    await maximise();
    const g = await geometry(page);
    assert.deepEqual(g.frame, {left: 0, top: 0, width: view[0], height: view[1] - kTaskBarHeight});
    assert.deepEqual([g.canvas.left - g.client.left, g.canvas.top - g.client.top],
                     [kPaintArea.left, kPaintArea.top]);
    assert.ok(g.focused, 'Button1 keeps the focus');
    assert.equal(await button('Restore').count(), 1);
    await page.mouse.dblclick(300, 12);
    const restored = await geometry(page);
    assert.deepEqual(restored.frame, start.frame);
    assert.deepEqual(restored.client, start.client);
  }
  // The window menu from the icon, with the mouse.
  const item = (name) => page.getByRole('menuitem', {name});
  await button('Window menu').click();
  await item('Maximise').click();
  assert.equal((await geometry(page)).frame.width, view[0]);
  await button('Window menu').click();
  await item('Restore').click();
  assert.deepEqual((await geometry(page)).frame, start.frame);
  assert.equal(await page.getByRole('menu').count(), 0, 'the menu is gone');
  // A maximised window dragged by its caption comes back to its size under the pointer.
  await button('Maximise').click();
  await drag(page, 'mouse', {x: 300, y: 12}, {x: 100, y: 100});
  const dragged = await geometry(page);
  assert.deepEqual([dragged.client.width, dragged.client.height],
                   [start.client.width, start.client.height]);
  assert.deepEqual([dragged.frame.left, dragged.frame.top],
                   [Math.round(300 - (300 / view[0]) * start.frame.width) + 100, 100]);
  assert.equal(await button('Maximise').count(), 1);
  await page.context().close();
});

test('a double-tap on the caption maximises the window on a touch screen, and another restores ' +
     'it', async () => {
  const page = await openPage(browser, 'fourbars', {hasTouch: true, isMobile: true});
  await waitForWindow(page);
  const start = await geometry(page);
  const doubleTap = async ({x, y}) => {
    await page.touchscreen.tap(x, y);
    await page.touchscreen.tap(x, y);
  };
  await doubleTap(centre(start.title));
  const g = await geometry(page);
  assert.deepEqual([g.frame.left, g.frame.top], [0, 0]);
  await doubleTap(centre(g.title));
  assert.deepEqual((await geometry(page)).frame, start.frame);
  await page.context().close();
});

test('minimised, the window waits in the task bar while the program draws on; restored, it ' +
     'shows the recorder\'s frame of that moment', async () => {
  // Minimised as the bars glide apart (1450 ms to 2500 ms after the press), restored at 2100 ms.
  const expected = recordedFrames([0], [2107]).get(2107);
  const page = await windowPage({clock: true});
  await page.clock.pauseAt(kFakeClockStart);
  await press(page);
  await runFor(page, 1500);
  await page.locator('.caption button[aria-label="Minimise"]').click();
  await settle(page);
  const entry = page.locator('#taskbar .entry');
  assert.equal((await geometry(page)).visible, false);
  assert.equal(await entry.getAttribute('aria-pressed'), 'false');
  assert.ok(await entry.evaluate((e) => e === document.activeElement), 'the entry has the focus');
  const drawnBefore = (await framesOf(page)).length;
  await runFor(page, 600);
  assert.equal((await framesOf(page)).length, drawnBefore + 20, 'the program draws on');
  await entry.click();
  await runFor(page, 7);
  const g = await geometry(page);
  assert.ok(g.visible);
  assert.ok(g.focused, 'Button1 has the focus again');
  assert.equal(await entry.getAttribute('aria-pressed'), 'true');
  assert.deepEqual([g.frame.left, g.frame.top], [kFrameCorner.left, kFrameCorner.top]);
  assert.equal(firstDifference(await screenWords(page), expected), null);
  assert.equal(await canvasDigest(page), digest(expected));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('at 800 × 600 the first view is not scrolled; Space presses the focused Button1; the ' +
     'caption brings the whole window into view', async () => {
  const page = await openPage(browser, 'fourbars',
                              {clock: true, viewport: {width: 800, height: 600}});
  await waitForWindow(page);
  await page.clock.pauseAt(kFakeClockStart);
  let g = await geometry(page);
  assert.deepEqual(g.scroll, [0, 0]);
  assert.ok(g.focused);
  assert.deepEqual([g.frame.left, g.frame.top], [kFrameCorner.left, kFrameCorner.top]);
  await page.keyboard.press('Space');
  await runFor(page, 35);
  assert.equal((await framesOf(page)).length, 2, 'the first show and the press\'s first step');
  // The visitor scrolls to the caption and drags the window into view.
  await page.evaluate(() => window.scrollTo(700, 0));
  g = await geometry(page);
  await drag(page, 'mouse', centre(g.title), {x: 20 - g.frame.left, y: -g.frame.top});
  g = await geometry(page);
  assert.ok(g.frame.left >= 0 && g.frame.top >= 0 && g.frame.left + g.frame.width <= 800 &&
            g.frame.top + g.frame.height <= 600 - kTaskBarHeight, JSON.stringify(g.frame));
  await page.context().close();
});

test('on a phone the page is at its own scale, and a tap presses Button1', async () => {
  const page = await openPage(browser, 'fourbars', {
    viewport: {width: 412, height: 915}, isMobile: true, hasTouch: true, deviceScaleFactor: 2.625});
  await waitForWindow(page);
  // Without the page's viewport declaration the phone would lay it out 980 px wide and zoom out.
  assert.deepEqual(await page.evaluate(() => [visualViewport.scale, visualViewport.width,
                                              document.documentElement.clientWidth]),
                   [1, 412, 412]);
  await page.evaluate(() => {
    window.presses = 0;
    document.querySelector('button.control').addEventListener('click', () => ++window.presses);
    window.scrollTo(850, 400);
  });
  const g = await geometry(page);
  assert.deepEqual([g.button.width, g.button.height], [kButton.width, kButton.height]);
  await page.touchscreen.tap(centre(g.button).x, centre(g.button).y);
  assert.equal(await page.evaluate(() => window.presses), 1);
  await page.context().close();
});

test('the window menu from the keyboard: Alt+Space and Alt+- open it, the arrows and Enter choose; Move ' +
     'takes the arrow keys; the task bar entry restores a minimised window', async () => {
  const page = await windowPage();
  const start = await geometry(page);
  const focusedItem = () => page.evaluate(() => document.activeElement.textContent);
  const choose = async (label) => {
    await page.keyboard.press('Alt+-');
    for (let i = 0; i < 6 && (await focusedItem()) !== label; ++i) {
      await page.keyboard.press('ArrowDown');
    }
    assert.equal(await focusedItem(), label);
    await page.keyboard.press('Enter');
  };
  await page.keyboard.press('Alt+Space');
  assert.equal(await focusedItem(), 'Move', 'Restore is not offered for a normal window');
  await page.keyboard.press('Escape');
  assert.ok((await geometry(page)).focused);

  await choose('Maximise');
  assert.equal((await geometry(page)).frame.left, 0);
  assert.ok((await geometry(page)).focused);
  await page.keyboard.press('Alt+-');
  assert.equal(await focusedItem(), 'Restore');
  await page.keyboard.press('Enter');
  assert.deepEqual((await geometry(page)).frame, start.frame);

  await choose('Move');
  for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowUp', 'Control+ArrowLeft']) {
    await page.keyboard.press(key);
  }
  await page.keyboard.press('Enter');
  let g = await geometry(page);
  assert.deepEqual([g.frame.left, g.frame.top], [start.frame.left - 17, start.frame.top - 8]);
  assert.ok(g.focused);
  await choose('Size');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Escape');
  g = await geometry(page);
  assert.equal(g.client.width, kClient.width, 'Escape takes the sizing back');

  await choose('Minimise');
  assert.equal((await geometry(page)).visible, false);
  await page.keyboard.press('Enter');
  g = await geometry(page);
  assert.ok(g.visible && g.focused);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// The accessibility tree as Chromium hands it to a screen reader.
async function accessibleNodes(page) {
  const session = await page.context().newCDPSession(page);
  const {nodes} = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  return nodes.filter((node) => !node.ignored).map((node) => ({
    role: node.role.value,
    name: node.name ? node.name.value : '',
    focused: (node.properties || []).some((p) => p.name === 'focused' && p.value.value),
  }));
}

test('a screen reader finds the region "Form1", Button1 focused, the caption\'s buttons and ' +
     'the paint area as a named image', async () => {
  const page = await windowPage();
  const nodes = await accessibleNodes(page);
  const find = (role, name) => nodes.find((n) => n.role === role && n.name === name);
  assert.ok(find('region', 'Form1'), JSON.stringify(nodes));
  assert.ok(find('button', 'Button1').focused);
  for (const name of ['Window menu', 'Minimise', 'Maximise', 'Close']) {
    assert.ok(find('button', name), `the caption's button ${name}`);
  }
  assert.ok(find('image', 'Four-bar figures'), 'the paint area, named by the layout');
  assert.ok(find('toolbar', 'Task bar'));
  await page.locator('.caption button[aria-label="Maximise"]').click();
  assert.ok((await accessibleNodes(page)).some((n) => n.role === 'button' && n.name === 'Restore'));
  await page.context().close();
});

test('after the end the page offers to start Fourbars again', async () => {
  const page = await windowPage();
  await page.locator('.caption button[aria-label="Close"]').click();
  assert.equal(await endMessage(page), 'Fourbars has ended with exit code 0.');
  assert.equal(await page.locator('#taskbar .entry').count(), 0, 'the task bar entry is gone');
  const again = page.getByRole('button', {name: 'Start Fourbars again'});
  assert.ok(await again.evaluate((e) => e === document.activeElement));
  await page.keyboard.press('Enter');
  await page.waitForURL(pathToFileURL(pagePath('fourbars')).href);
  await waitForWindow(page);
  assert.ok((await geometry(page)).focused);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
