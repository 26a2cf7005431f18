// The page in each of the three browser engines Debian ships, driven the same way from node, for
// the real-time suite (tests/web/engines.test.mjs) and the benchmark (bench/web/engines.mjs):
// Chromium over CDP and Firefox ESR over WebDriver BiDi, both with puppeteer-core (no driver
// binary), and WebKitGTK's MiniBrowser through WebKitWebDriver, a W3C WebDriver server on a
// loopback port, on the X display in DISPLAY. Each browser runs on a profile of its own in a
// fresh folder, with first-run pages, updates, telemetry and safe browsing off, and every request
// off the machine sent to a proxy that refuses it (loopback goes direct). Behind such a proxy,
// measured: WebKit asks for nothing; Chromium still tries accounts.google.com and
// update.googleapis.com once or twice, and Firefox ESR firefox.settings.services.mozilla.com
// about 14 times a second (its services.settings.server preference is ignored outside its own
// test builds); the proxy refuses them all.

import {spawn} from 'node:child_process';
import {accessSync, constants, mkdtempSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

import {chromiumPath} from './chromium.mjs';

export const kEngines = ['chromium', 'firefox', 'webkit'];

// Nothing listens on the discard port: a request sent there fails at once.
const kRefusingProxy = '127.0.0.1:9';
const kViewport = {width: 1440, height: 720};
// How many moves a drag makes on its way.
const kDragSteps = 5;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `name` found on PATH, or the path in the environment variable `variable`.
function program(name, variable) {
  if (process.env[variable]) return process.env[variable];
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    try {
      accessSync(path.join(folder, name), constants.X_OK);
      return path.join(folder, name);
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} is not on PATH (or set ${variable})`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// What a test sees of a page in any engine. `problems` gathers console errors, page errors and
// failed requests where the driver reports them; in WebKit the page's own hooks do.
class PuppeteerPage {
  constructor(page) {
    this.page = page;
    this.problems = [];
    page.on('console', (message) => {
      if (message.type() === 'error') this.problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', (error) => this.problems.push(`page error: ${error.message || error}`));
    page.on('requestfailed', (request) => this.problems.push(`failed request: ${request.url()}`));
    page.on('response', (response) => {
      if (response.status() >= 400) this.problems.push(`${response.status()}: ${response.url()}`);
    });
  }

  async goto(url, hooks) {
    for (const hook of hooks) await this.page.evaluateOnNewDocument(hook);
    await this.page.goto(url);
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async click(selector) {
    await this.page.click(selector);
  }

  async pressKey(key) {
    await this.page.keyboard.press(key);
  }

  // Presses the mouse's button at `from`, moves it by `by` in steps and lets go.
  async drag(from, by) {
    const mouse = this.page.mouse;
    await mouse.move(from.x, from.y);
    await mouse.down();
    await mouse.move(from.x + by.x, from.y + by.y, {steps: kDragSteps});
    await mouse.up();
  }

  async screenshot() {
    return Buffer.from(await this.page.screenshot({type: 'png'}));
  }

  close() {
    return this.page.close();
  }
}

async function puppeteerEngine(engine, folder) {
  const common = {headless: true, userDataDir: path.join(folder, 'profile'),
                  defaultViewport: kViewport};
  const browser = engine === 'chromium'
      ? await puppeteer.launch({
          ...common,
          browser: 'chrome',
          executablePath: chromiumPath(),
          // As playwright runs it: its sandbox refuses to start as root.
          args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run',
                 '--disable-sync', '--disable-features=Translate,MediaRouter,OptimizationHints,NetworkTimeServiceQuerying',
                 '--safebrowsing-disable-auto-update', `--proxy-server=http://${kRefusingProxy}`],
        })
      : await puppeteer.launch({
          ...common,
          browser: 'firefox',
          executablePath: program('firefox-esr', 'FOURBARS_FIREFOX'),
          extraPrefsFirefox: {
            'network.proxy.type': 1,
            'network.proxy.http': '127.0.0.1',
            'network.proxy.http_port': 9,
            'network.proxy.ssl': '127.0.0.1',
            'network.proxy.ssl_port': 9,
            'network.proxy.share_proxy_settings': true,
            'app.update.enabled': false,
            'app.update.auto': false,
            'browser.shell.checkDefaultBrowser': false,
            'datareporting.policy.dataSubmissionEnabled': false,
            'datareporting.healthreport.uploadEnabled': false,
            'toolkit.telemetry.enabled': false,
            'toolkit.telemetry.unified': false,
            'browser.ping-centre.telemetry': false,
            'browser.aboutwelcome.enabled': false,
            'trailhead.firstrun.didSeeAboutWelcome': true,
            'browser.safebrowsing.provider.google4.updateURL': '',
            'browser.safebrowsing.provider.mozilla.updateURL': '',
            'extensions.getAddons.cache.enabled': false,
            'extensions.systemAddon.update.enabled': false,
            'network.captive-portal-service.enabled': false,
            'network.connectivity-service.enabled': false,
            'browser.region.network.url': '',
            'messaging-system.rsexperimentloader.enabled': false,
          },
        });
  return {
    async newPage() {
      const page = await browser.newPage();
      await page.setViewport(kViewport);
      return new PuppeteerPage(page);
    },
    // The pids of the browser's processes, for the benchmark's CPU.
    rootPid: browser.process().pid,
    async close() {
      for (const page of await browser.pages()) await page.close().catch(() => {});
      await browser.close();
    },
  };
}

// Classic WebDriver over HTTP: just what the suite needs.
class WebDriverPage {
  constructor(base, session) {
    this.base = `${base}/session/${session}`;
    this.problems = [];
  }

  async command(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: {'content-type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${route}: ${reply.value.error}: ${reply.value.message}`);
    return reply.value;
  }

  // Classic WebDriver has no script that runs before the page's own, so the hooks are installed
  // as soon as the page has loaded.
  async goto(url, hooks) {
    await this.command('POST', '/url', {url});
    for (const hook of hooks) await this.evaluate(hook);
  }

  evaluate(fn, ...args) {
    return this.command('POST', '/execute/sync',
                        {script: `return (${fn}).apply(null, arguments);`, args});
  }

  async click(selector) {
    const element = await this.command('POST', '/element', {using: 'css selector', value: selector});
    await this.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  async pressKey(key) {
    await this.command('POST', '/actions', {actions: [{
      type: 'key', id: 'keyboard', actions: [{type: 'keyDown', value: key}, {type: 'keyUp', value: key}],
    }]});
    await this.command('DELETE', '/actions');
  }

  async drag(from, by) {
    const to = (step) => ({
      type: 'pointerMove', origin: 'viewport', duration: 0,
      x: Math.round(from.x + (by.x * step) / kDragSteps),
      y: Math.round(from.y + (by.y * step) / kDragSteps),
    });
    const moves = [];
    for (let step = 1; step <= kDragSteps; ++step) moves.push(to(step));
    await this.command('POST', '/actions', {actions: [{
      type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'},
      actions: [to(0), {type: 'pointerDown', button: 0}, ...moves, {type: 'pointerUp', button: 0}],
    }]});
    await this.command('DELETE', '/actions');
  }

  // The viewport's: WebKitWebDriver's element screenshot of the canvas blacks out its top 24
  // rows. Workaround(WebKitWebDriver 2.50): see it with /element/<canvas>/screenshot.
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  // The one window of the session stays; only the page goes.
  close() {
    return this.command('POST', '/url', {url: 'about:blank'});
  }
}

async function webkitEngine(folder) {
  if (!process.env.DISPLAY) throw new Error('WebKitGTK needs an X display (DISPLAY is not set)');
  const port = await freePort();
  const home = path.join(folder, 'home');
  const driver = spawn(program('WebKitWebDriver', 'FOURBARS_WEBKIT_DRIVER'),
                       [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: 'ignore',
    env: {...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'),
          XDG_CACHE_HOME: path.join(home, 'cache'), XDG_DATA_HOME: path.join(home, 'data'),
          // No accessibility bus of a desktop session to wait for, and no session bus started
          // for the display. Workaround(MiniBrowser 2.50): on a bus, a MiniBrowser started while
          // the last one is still closing hands its window to that one and the new session never
          // starts; see it with three launches in a row on one Xvfb and DBUS_SESSION_BUS_ADDRESS unset.
          NO_AT_BRIDGE: '1', DBUS_SESSION_BUS_ADDRESS: 'disabled:',
          WEBKIT_DISABLE_COMPOSITING_MODE: '1'},
  });
  const exited = new Promise((resolve) => driver.on('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  let session = null;
  for (let attempt = 0; attempt < 100 && session === null; ++attempt) {
    try {
      const response = await fetch(`${base}/session`, {
        method: 'POST',
        headers: {'content-type': 'application/json'},
        signal: AbortSignal.timeout(30000),
        body: JSON.stringify({capabilities: {alwaysMatch: {
          browserName: 'MiniBrowser',
          proxy: {proxyType: 'manual', httpProxy: kRefusingProxy, sslProxy: kRefusingProxy,
                  noProxy: ['127.0.0.1', 'localhost']},
          'webkitgtk:browserOptions': {
            binary: process.env.FOURBARS_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
            args: ['--automation', `--geometry=${kViewport.width}x${kViewport.height}`],
          },
        }}}),
      });
      const reply = await response.json();
      if (!response.ok) throw new Error(`WebKitWebDriver: ${reply.value.message}`);
      session = reply.value.sessionId;
    } catch (error) {
      if (error.name === 'TimeoutError') {
        driver.kill();
        throw new Error('WebKitWebDriver started no MiniBrowser session within 30 s');
      }
      if (error.message.startsWith('WebKitWebDriver')) {
        driver.kill();
        throw error;
      }
      await sleep(50);
    }
  }
  if (session === null) {
    driver.kill();
    throw new Error('WebKitWebDriver did not answer');
  }
  const page = new WebDriverPage(base, session);
  await page.command('POST', '/window/rect', {x: 0, y: 0, ...kViewport}).catch(() => {});
  return {
    async newPage() {
      return page;
    },
    rootPid: driver.pid,
    async close() {
      await fetch(`${base}/session/${session}`, {method: 'DELETE'}).catch(() => {});
      driver.kill();
      await exited;
    },
  };
}

// A private X server for WebKitGTK, the display it chose in `display`.
export async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x900x24', '-nolisten', 'tcp'],
                       {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
  const exited = new Promise((resolve) => server.on('exit', resolve));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended with ${code} before it was ready`)));
  });
  return {
    display,
    async close() {
      server.kill();
      await exited;
    },
  };
}

// The browser of `engine` on a fresh profile, removed again on close.
export async function launchEngine(engine) {
  if (!kEngines.includes(engine)) {
    throw new Error(`no engine "${engine}": one of ${kEngines.join(', ')} (FOURBARS_ENGINE)`);
  }
  const folder = mkdtempSync(path.join(tmpdir(), `fourbars-${engine}-`));
  try {
    const browser = engine === 'webkit' ? await webkitEngine(folder)
                                        : await puppeteerEngine(engine, folder);
    const close = browser.close;
    browser.close = async () => {
      try {
        await close();
      } finally {
        rmSync(folder, {recursive: true, force: true});
      }
    };
    return browser;
  } catch (error) {
    rmSync(folder, {recursive: true, force: true});
    throw error;
  }
}

// Waits until `fn` is true in the page, asking every `poll` ms.
export async function waitInPage(page, fn, arg, {timeout = 30000, poll = 100} = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${fn}`);
    await sleep(poll);
  }
}

// A hook for the page, installed before its script runs or right after it loaded, after
// followDeadlines (tools/web/chromium.mjs): notes every frame the program puts on the canvas (its
// time, the deadline the timer was woken for, and a digest of the whole picture put, its colours
// without alpha), and the page's errors, also where the driver reports none.
export function followFrames() {
  if (window.fourbarsFrames) return;
  window.fourbarsFrames = [];
  window.fourbarsProblems = [];
  window.addEventListener('error', (event) => window.fourbarsProblems.push(`error: ${event.message}`));
  window.addEventListener('unhandledrejection',
                          (event) => window.fourbarsProblems.push(`rejection: ${event.reason}`));
  const consoleError = console.error;
  console.error = function() {
    window.fourbarsProblems.push(`console: ${[...arguments].join(' ')}`);
    return consoleError.apply(this, arguments);
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let inFrame = false;
  CanvasRenderingContext2D.prototype.putImageData = function(image) {
    const result = put.apply(this, arguments);
    if (!inFrame) {
      inFrame = true;
      const frame = {time: performance.now(), deadline: window.fourbarsDeadline, digest: 0};
      window.fourbarsFrames.push(frame);
      // The picture as it stands once the frame's last rectangle is put.
      queueMicrotask(() => {
        inFrame = false;
        const words = new Uint32Array(image.data.buffer, image.data.byteOffset,
                                      image.width * image.height);
        let hash = 0x811c9dc5;
        for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ (words[i] & 0xffffff), 16777619) >>> 0;
        frame.digest = hash;
      });
    }
    return result;
  };
}
