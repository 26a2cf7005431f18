// node tools/web/showcase.mjs <page.html> <output-folder>
//
// Shows the page at work where there is no display: opens it in headless Chromium, presses its
// button, saves PNG screenshots of the window at moments of the first cycle, closes the window
// with its close box, and ends with the program's exit code. The browser's fake clock moves time
// on, so each screenshot shows the frame of its moment exactly.

import {mkdirSync} from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {endMessage, kFakeClockStart, launch, press, runFor, waitForWindow} from './chromium.mjs';

const [file, folder] = process.argv.slice(2);
if (!file || !folder) {
  console.error('usage: node tools/web/showcase.mjs <page.html> <output-folder>');
  process.exit(2);
}
mkdirSync(folder, {recursive: true});

const moments = [
  ['2-contracting-blue.png', 240, 'contracting in blue'],
  ['3-ring-amber.png', 1450, 'closed into rings, amber'],
  ['4-expanding-amber.png', 2080, 'expanding in amber'],
  ['5-expanded-teal.png', 3500, 'expanded, teal'],
];

const browser = await launch();
try {
  const page = await browser.newPage({viewport: {width: 1440, height: 720}});
  await page.clock.install({time: 0});
  await page.goto(pathToFileURL(path.resolve(file)).href);
  const window = await waitForWindow(page);
  await page.clock.pauseAt(kFakeClockStart);
  const save = async (name, what) => {
    await window.screenshot({path: path.join(folder, name)});
    console.log(`  ${name.padEnd(26)} ${what}`);
  };
  console.log('Screenshots of its first cycle:');
  await save('1-before-press.png', 'before the press');
  await press(page);
  let now = 0;
  for (const [name, time, what] of moments) {
    // A little after the step's deadline.
    await runFor(page, time + 2 - now);
    now = time + 2;
    await save(name, `${what}, ${time} ms after the press`);
  }
  await page.evaluate(() => document.querySelector('.caption .close').click());
  // In the words of the native run commands' closing line.
  const ended = await endMessage(page);
  const code = /exit code (\d+)/.exec(ended);
  console.log(`${code ? `Fourbars ended with exit code ${code[1]}` : `The page said "${ended}"`}; ` +
              `the screenshots are in ${folder}/.`);
  process.exitCode = code ? Number(code[1]) : 1;
} finally {
  await browser.close();
}
