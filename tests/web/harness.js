// What the page tests share: Debian's Chromium, the built page served from
// 127.0.0.1, console errors gathered per page, tarnel-render as the reference
// and reading the canvas.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {chromium} = require('playwright-core');
const {serve} = require('./server.js');

const webDir = process.env.TARNEL_WEB_DIR;
const renderPath = process.env.TARNEL_RENDER;
const chromiumPath = process.env.TARNEL_CHROMIUM || '/usr/bin/chromium';

function checkSetting(name, file) {
  if (!file || !fs.existsSync(file)) {
    throw new Error(`${name} is '${file}', which does not exist: build the page (cmake --preset web && ` +
                    'cmake --build --preset web); ctest --preset web builds its own native tarnel-render ' +
                    '(the test native_render.build) unless TARNEL_NATIVE_RENDER names one');
  }
}

// Starts the server and the browser; close() ends both. Playwright starts
// the browser with a fresh profile folder of its own and removes it after.
async function start() {
  checkSetting('TARNEL_WEB_DIR/index.html', webDir && path.join(webDir, 'index.html'));
  checkSetting('TARNEL_RENDER', renderPath);
  checkSetting('TARNEL_CHROMIUM', chromiumPath);
  const server = await serve(webDir);
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: chromiumPath,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  } catch (e) {
    await server.close();
    throw e;
  }
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// Waits grow with the load, as the shell tests' do (tests/lib/waits.sh): one
// minute's load average per core, at least 1, times TARNEL_TEST_TIME_SCALE
// when that is set. Read when a page opens and when a wait starts.
function waitScale() {
  const perCore = os.loadavg()[0] / Math.max(1, os.cpus().length);
  const extra = Number(process.env.TARNEL_TEST_TIME_SCALE || 1);
  return Math.max(1, perCore) * (extra > 0 ? extra : 1);
}
// Playwright's own waits: 30 s on a quiet machine.
const kBaseWaitMs = 30000;

// A new page at the given viewport size. Every console error and uncaught
// exception lands in page.errors. `init` scripts (a function, or a function
// and its argument) run before the page's own. `device` adds to the
// browser context's settings (a phone: hasTouch, isMobile, deviceScaleFactor).
async function openPage(env, query, {width = 800, height = 600, init = [], device = {}} = {}) {
  const context = await env.browser.newContext({viewport: {width, height}, deviceScaleFactor: 1,
                                                ...device});
  context.setDefaultTimeout(kBaseWaitMs * waitScale());
  for (const script of init) {
    if (Array.isArray(script)) await context.addInitScript(script[0], script[1]);
    else await context.addInitScript(script);
  }
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.errors.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => page.errors.push(`page error: ${e.message}`));
  await page.goto(env.server.url + 'index.html' + query);
  return page;
}

async function closePage(page) {
  const errors = page.errors;
  await page.context().close();
  assert.deepEqual(errors, [], 'the page reported errors');
}

// The canvas as 65536 words 0xAARRGGBB, row by row.
async function canvasWords(page) {
  // Base64 crosses from the page far faster than an array of numbers.
  const base64 = await page.evaluate(() => {
    const c = document.getElementById('tarnel');
    const bytes = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return btoa(text);
  });
  const bytes = Buffer.from(base64, 'base64');
  assert.equal(bytes.length, 256 * 256 * 4);
  const words = new Uint32Array(256 * 256);
  for (let i = 0; i < words.length; ++i) {
    words[i] = ((bytes[4 * i + 3] << 24) | (bytes[4 * i] << 16) | (bytes[4 * i + 1] << 8) | bytes[4 * i + 2]) >>> 0;
  }
  return words;
}

// tarnel-render's surface for the given options, as the canvas shows it:
// red, green, blue of each word and an opaque alpha.
const surfaceCache = new Map();
function referenceSurface(args) {
  const key = args.join(' ');
  if (!surfaceCache.has(key)) {
    const bytes = execFileSync(renderPath, [...args, '--surface', '-'], {maxBuffer: 1 << 20});
    assert.equal(bytes.length, 256 * 256 * 4);
    const words = new Uint32Array(256 * 256);
    for (let i = 0; i < words.length; ++i) words[i] = (bytes.readUInt32LE(4 * i) | 0xFF000000) >>> 0;
    surfaceCache.set(key, words);
  }
  return surfaceCache.get(key);
}

// tarnel-render's one-line complaint about the given options, without its
// name in front; '' if it accepts them.
function renderComplaint(args) {
  const r = spawnSync(renderPath, [...args, '--surface', os.devNull], {encoding: 'utf8'});
  if (r.status === 0) return '';
  return r.stderr.trim().replace(/^tarnel-render: /, '');
}

function firstDifference(got, want) {
  for (let i = 0; i < want.length; ++i) {
    if (got[i] !== want[i]) {
      return `cell ${i} (row ${i >> 8}, column ${i & 255}): canvas ${got[i].toString(16)}, ` +
             `tarnel-render ${want[i].toString(16)}`;
    }
  }
  return null;
}

function sameSurface(got, want, what) {
  assert.equal(firstDifference(got, want), null, what);
}

// Waits until a replay link has run all its frames. On a machine busy
// enough that the page's first slices promise more than a minute, the page
// asks before it runs on: the answer is yes, as these replays are about the
// picture. A wait that gives up says where the replay was.
async function replayDone(page) {
  for (;;) {
    try {
      await page.waitForFunction(() => ['done', 'asking', 'stopped'].includes(document.documentElement.dataset.replay),
                                 null, {timeout: 120000 * waitScale()});
    } catch (e) {
      const [state, title] = await page.evaluate(() => [document.documentElement.dataset.replay, document.title]);
      throw new Error(`the replay did not end within ${Math.round(120 * waitScale())} s: state '${state}', title '${title}'`);
    }
    const state = await page.evaluate(() => document.documentElement.dataset.replay);
    if (state === 'done') return;
    assert.equal(state, 'asking', 'the replay stopped');
    await page.click('#run-on');
  }
}

// An 8-bit RGB or RGBA PNG, as Chromium's screenshots are, decoded to
// {width, height, words} with words 0xAARRGGBB (alpha 255 for RGB).
function decodePng(buffer) {
  assert.equal(buffer.toString('latin1', 1, 4), 'PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      assert.ok(body[9] === 2 || body[9] === 6, `colour type ${body[9]}`);
      assert.equal(body[12], 0, 'interlace');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = (line[x] + predictor) & 0xFF;
    }
  }
  const words = new Uint32Array(width * height);
  for (let i = 0; i < words.length; ++i) {
    const p = out.subarray(i * channels, i * channels + channels);
    words[i] = (((channels === 4 ? p[3] : 255) << 24) | (p[0] << 16) | (p[1] << 8) | p[2]) >>> 0;
  }
  return {width, height, words};
}

// Puts the animation frames in the test's hands and fixes the calendar time
// that seeds the generator, so a live run can be compared with tarnel-render
// frame for frame. window.testFrames.step() runs the waiting animation-frame
// callbacks (one frame of the toy); pending() says how many wait.
function controlledFrames(now) {
  Date.now = () => now;
  const waiting = [];
  window.requestAnimationFrame = (callback) => waiting.push(callback);
  window.testFrames = {
    pending: () => waiting.length,
    step: () => {
      for (const callback of waiting.splice(0)) callback(performance.now());
    },
  };
}
// The SIMD module, and the plain one that a browser without WebAssembly SIMD
// gets (its answer to the page's probe is faked before the page runs).
const kernels = [
  {name: 'simd128', init: [], module: '/tarnel-simd.wasm'},
  {name: 'plain', init: [() => {
    WebAssembly.validate = () => false;
  }], module: '/tarnel.wasm'},
];

const kNow = 1700000000123;  // seconds 1700000000: the seed
const kSeed = '1700000000';

module.exports = {
  controlledFrames, kNow, kSeed, kernels,
  decodePng,
  start, openPage, closePage, canvasWords, referenceSurface, renderComplaint, sameSurface,
  firstDifference, replayDone, waitScale,
};
