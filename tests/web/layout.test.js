// Where the picture goes at every size: square cells, whole blocks of
// device pixels where there is room for them, no control over the picture,
// and on the screen exactly the canvas's own pixels in those blocks.
'use strict';

const assert = require('node:assert/strict');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

const {controlledFrames, kNow} = h;

let env;
before(async () => {
  env = await h.start();
});
after(async () => {
  await env.close();
});

const touch = (deviceScaleFactor) => ({hasTouch: true, isMobile: true, deviceScaleFactor});

// [what, CSS width, height, device settings, device pixels per cell (0: the
// picture is below 256 device pixels across)]. The blocks are the largest
// that fit beside the controls at this machine's font sizes.
const sizes = [
  ['phone upright', 390, 844, touch(3), 4],
  ['phone on its side', 844, 390, touch(3), 4],
  ['phone at 2.625 device pixels', 412, 915, touch(2.625), 4],
  ['tablet upright', 820, 1180, touch(2), 6],
  ['tablet on its side', 1180, 820, touch(2), 6],
  ['desktop', 1920, 1080, {}, 4],
  ['small desktop window', 800, 600, {}, 2],
  ['tiny window, touch', 160, 120, touch(1), 0],
  ['tiny window', 300, 200, {}, 0],
];

// The boxes of the canvas and of every control shown, in CSS pixels.
function boxes(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
    };
    const controls = [...document.querySelectorAll('#controls, #controls button')]
      .filter((e) => e.getClientRects().length > 0)
      .map((e) => ({what: e.id || e.textContent, ...box(e)}));
    return {canvas: box(document.getElementById('tarnel')), controls, dpr: devicePixelRatio,
            width: innerWidth, height: innerHeight};
  });
}

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// Checks the layout at the page's current size; returns the picture's
// place in device pixels: {left, top, size}.
async function checkLayout(page, block) {
  const b = await boxes(page);
  const c = b.canvas;
  // Boxes of a transformed element come in single precision.
  assert.ok(Math.abs(c.width - c.height) < 0.001, `the picture is ${c.width} x ${c.height}: cells are not square`);
  assert.ok(c.left > -0.001 && c.top > -0.001 && c.right < b.width + 0.001 && c.bottom < b.height + 0.001,
            `the picture leaves the window: ${JSON.stringify(c)}`);
  for (const control of b.controls) {
    assert.ok(!overlap(control, c), `${control.what} covers the picture: ${JSON.stringify(control)}`);
  }
  assert.ok(b.controls.length > 0, 'no controls');
  // On whole device pixels.
  const device = [c.left, c.top, c.width].map((v) => v * b.dpr);
  for (const v of device) assert.ok(Math.abs(v - Math.round(v)) < 0.001, `not on whole device pixels: ${device}`);
  const [left, top, size] = device.map(Math.round);
  if (block > 0) {
    assert.equal(size, 256 * block, `${size} device pixels across, not ${block} per cell`);
  } else {
    assert.ok(size < 256 && size >= 16, `${size} device pixels across`);
  }
  return {left, top, size};
}

// A live page whose frames come only when the test hands them out.
async function stillLive(width, height, device) {
  const page = await h.openPage(env, '', {width, height, device, init: [[controlledFrames, kNow]]});
  await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null, {polling: 10});
  await page.evaluate(() => {
    for (let i = 0; i < 20; ++i) window.testFrames.step();
  });
  // The help line fades on the first key; its shadow must be gone from the screenshot.
  await page.keyboard.press('Shift');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('help')).opacity === '0',
                             null, {polling: 10});
  return page;
}

// Every device pixel of the picture on the screen is the canvas's pixel of
// the cell whose block it lies in.
async function checkScreen(page, place) {
  const canvas = await h.canvasWords(page);
  const shot = h.decodePng(await page.screenshot());
  const block = place.size / 256;
  for (let y = place.top; y < place.top + place.size; ++y) {
    for (let x = place.left; x < place.left + place.size; ++x) {
      const cell = Math.floor((y - place.top) / block) * 256 + Math.floor((x - place.left) / block);
      const got = shot.words[y * shot.width + x];
      if (got !== canvas[cell]) {
        assert.fail(`device pixel (${x}, ${y}) shows ${got.toString(16)}, not cell ${cell & 255}, ${cell >> 8}'s ` +
                    `${canvas[cell].toString(16)}`);
      }
    }
  }
  // And the picture ends there: the pixels around it are not the picture's.
  for (const [x, y] of [[place.left - 1, place.top], [place.left + place.size, place.top],
                        [place.left, place.top - 1], [place.left, place.top + place.size]]) {
    if (x >= 0 && y >= 0 && x < shot.width && y < shot.height) {
      assert.equal(shot.words[y * shot.width + x], 0xFF000000, `device pixel (${x}, ${y}) outside the picture`);
    }
  }
}

test('the live page at every size: square cells in whole blocks, no control over the picture', async (t) => {
  for (const [what, width, height, device, block] of sizes) {
    await t.test(`${what}, ${width} x ${height}`, async () => {
      const page = await stillLive(width, height, device);
      const place = await checkLayout(page, block);
      if (block > 0) await checkScreen(page, place);
      await h.closePage(page);
    });
  }
});

test('turning a phone, and full screen, lay the page out again', async () => {
  const page = await stillLive(390, 844, touch(3));
  await checkLayout(page, 4);
  await page.setViewportSize({width: 844, height: 390});
  // Waits poll by a timer: the page's animation frames are the test's.
  await page.waitForFunction(() => document.getElementById('controls').classList.contains('side'), null,
                             {polling: 10});
  await checkScreen(page, await checkLayout(page, 4));
  await page.evaluate(() => document.documentElement.requestFullscreen());
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null,
                             {polling: 10});
  await checkScreen(page, await checkLayout(page, 4));
  await h.closePage(page);
});
