// The error box as a modal <dialog>, under the fake clock: a refused timer's "No timers
// available" with the animation held behind it, going on and ending; and the start-up error of a
// program without its layout, shown before any window.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {
  endMessage, framesOf, kBlue, kButton, kFakeClockStart, kFrameCorner, launch, openPage, press,
  runFor, settle, waitForWindow,
} from './harness.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(() => browser.close());



function errorBox(page) {
  return page.evaluate(() => {
    const dialog = document.querySelector('dialog.error');
    if (!dialog) return null;
    return {
      open: dialog.open,
      modal: dialog.matches(':modal'),
      heading: dialog.querySelector('h1').textContent,
      message: dialog.querySelector('p').textContent,
      choices: [...dialog.querySelectorAll('button')].map((b) => b.textContent),
      focused: dialog.contains(document.activeElement),
    };
  });
}

// The choice takes effect in the dialog's close event, a task of its own.
async function choose(page, value) {
  await page.evaluate((v) => document.querySelector(`dialog.error button[value=${v}]`).click(),
                      value);
  await page.waitForFunction(() => !document.querySelector('dialog.error'));
  await settle(page);
}

async function refusingPage() {
  const page = await openPage(browser, 'fourbars_refusing_timers', {clock: true});
  await waitForWindow(page);
  await page.clock.pauseAt(kFakeClockStart);
  return page;
}

test('a refused pause timer shows "No timers available"; going on leaves the sequence stalled',
     async () => {
       const page = await refusingPage();
       await page.evaluate(() => {
         window.fourbarsRefusals = ['Timer2'];
       });
       await press(page);
       await runFor(page, 455);
       assert.deepEqual(await errorBox(page), {
         open: true,
         modal: true,
         heading: 'Error',
         message: 'No timers available',
         choices: ['Continue', 'End program'],
         focused: true,
       });
       assert.equal((await framesOf(page)).length, 1 + 15, 'the start and 15 steps');
       await choose(page, 'continue');
       await runFor(page, 3000);
       assert.equal((await framesOf(page)).length, 1 + 15, 'Timer2 never ticks');
       assert.deepEqual(page.errors, []);
       await page.context().close();
     });

test('while the box is open nothing ticks and the page takes no input; going on resumes',
     async () => {
       const page = await refusingPage();
       await press(page);
       // Expanding, Timer3 running: a press starts Timer1 again, which is refused.
       await runFor(page, 1600);
       await page.evaluate(() => {
         window.fourbarsRefusals = ['Timer1'];
         window.clicks = 0;
         document.querySelector('button.control').addEventListener('click', () => ++window.clicks);
       });
       await press(page);
       assert.equal((await errorBox(page)).message, 'No timers available');
       const before = (await framesOf(page)).length;
       await runFor(page, 1000);
       // A real click where Button1 is: the modal box keeps it from the page behind.
       await page.mouse.click(kFrameCorner.left + 1 + kButton.left + 10,
                              kFrameCorner.top + 25 + kButton.top + 10);
       await settle(page);
       assert.equal((await framesOf(page)).length, before, 'no tick while the box is open');
       assert.equal(await page.evaluate(() => window.clicks), 1, 'only the press that failed');

       const reopened = await page.evaluate(() => performance.now());
       await choose(page, 'continue');
       // The tick that fell due meanwhile comes at once, then the next ones when they are due on
       // Timer3's own period (started at 1450 ms), in the press's blue.
       await runFor(page, 95);
       const frames = (await framesOf(page)).slice(before);
       assert.equal(frames[0].time, reopened);
       assert.deepEqual(frames.slice(1).map((f) => (f.time - kFakeClockStart - 1480) % 30),
                        [0, 0, 0]);
       assert.ok(frames.every((f) => f.fill.join() === kBlue.join()));
       await page.context().close();
     });

test('ending from the box ends the program with exit code 1; nothing is drawn after it',
     async () => {
       const page = await refusingPage();
       await page.evaluate(() => {
         window.fourbarsRefusals = ['Timer1'];
       });
       await press(page);
       assert.equal((await errorBox(page)).message, 'No timers available');
       await choose(page, 'end');
       assert.equal(await endMessage(page), 'Fourbars has ended with exit code 1.');
       assert.equal(await page.locator('.window').count(), 0);
       await runFor(page, 500);
       assert.equal((await framesOf(page)).length, 1);
       await page.context().close();
     });

for (const choice of ['continue', 'end']) {
  test(`without its layout the program shows the start-up error before any window and ends ` +
       `(${choice})`, async () => {
    const page = await openPage(browser, 'fourbars_without_layout');
    await page.waitForSelector('dialog.error');
    assert.equal(await page.locator('.window').count(), 0, 'no window is shown');
    const box = await errorBox(page);
    assert.equal(box.message,
                 'Form resource TForm1 not found. For resourceless forms CreateNew constructor ' +
                     'must be used. See the global variable RequireDerivedFormResource.');
    assert.deepEqual(box.choices, ['Continue', 'End program']);
    await choose(page, choice);
    assert.equal(await endMessage(page), 'Fourbars has ended with exit code 1.');
    assert.equal(await page.locator('.window').count(), 0);
    await page.context().close();
  });
}
