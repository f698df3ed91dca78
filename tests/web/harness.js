// What the page tests share: Debian's Chromium, the built page served from
// 127.0.0.1, console errors gathered per page, tarnel-render as the reference
// and reading the canvas.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {chromium} = require('playwright-core');
const {serve} = require('./server.js');

const webDir = process.env.TARNEL_WEB_DIR;
const renderPath = process.env.TARNEL_RENDER;
const chromiumPath = process.env.TARNEL_CHROMIUM || '/usr/bin/chromium';

function checkSetting(name, file) {
  if (!file || !fs.existsSync(file)) {
    throw new Error(`${name} is '${file}', which does not exist: build the page (cmake --preset web && ` +
                    'cmake --build --preset web) and the native tarnel-render (cmake --preset default && ' +
                    'cmake --build --preset default --target tarnel-render) first');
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

// A new page at the given viewport size. Every console error and uncaught
// exception lands in page.errors. `init` scripts run before the page's own.
async function openPage(env, query, {width = 800, height = 600, init = []} = {}) {
  const context = await env.browser.newContext({viewport: {width, height}, deviceScaleFactor: 1});
  for (const script of init) await context.addInitScript(script);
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
  const bytes = await page.evaluate(() => {
    const c = document.getElementById('tarnel');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  assert.equal(bytes.length, 256 * 256 * 4);
  const words = new Uint32Array(256 * 256);
  for (let i = 0; i < words.length; ++i) {
    const [r, g, b, a] = bytes.slice(4 * i, 4 * i + 4);
    words[i] = ((a << 24) | (r << 16) | (g << 8) | b) >>> 0;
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

// Waits until a replay link has run all its frames.
async function replayDone(page) {
  await page.waitForFunction(() => document.documentElement.dataset.replay === 'done', null,
                             {timeout: 120000});
}

module.exports = {
  start, openPage, closePage, canvasWords, referenceSurface, renderComplaint, sameSurface,
  firstDifference, replayDone,
};
