// Where the picture goes at every size: square cells, whole blocks of
// device pixels where there is room for them, no control or note over the
// picture, and on the screen exactly the canvas's own pixels in those
// blocks. At every size the page supports (300 x 300 and up) every word of
// the first visit's help can be read, scrolled to where it does not fit,
// and every control lies inside the window and takes a click or a tap.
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
  ['phone 320 x 480 at 2 device pixels', 320, 480, touch(2), 1],
  ['300 x 300 window', 300, 300, {}, 0],
  ['300 x 300 window, touch', 300, 300, touch(1), 0],
  ['tiny window, touch', 160, 120, touch(1), 0],
  ['tiny window', 300, 200, {}, 0],
];
const supported = (width, height) => width >= 300 && height >= 300;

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

// The control pressed last (its id), as the page saw the pointer go down.
function watchPresses() {
  window.lastPressed = null;
  addEventListener('pointerdown', (e) => {
    const control = e.target.closest && e.target.closest('button');
    window.lastPressed = control ? control.id : '';
  }, true);
}

// A live page whose frames come only when the test hands them out, with its
// help checked while it shows (`help`) and gone.
async function stillLive(width, height, device, help = false) {
  const page = await h.openPage(env, '', {width, height, device, init: [[controlledFrames, kNow], watchPresses]});
  await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null, {polling: 10});
  // At once: the help shows for some seconds unless read.
  if (help) await checkHelp(page, device.hasTouch === true);
  await page.evaluate(() => {
    for (let i = 0; i < 20; ++i) window.testFrames.step();
  });
  // The help fades on the first key and then goes (from the bar too, where
  // it had to go there): its shadow must be gone from the screenshot, and
  // the bar's buttons in their places.
  await page.keyboard.press('Shift');
  await page.waitForFunction(() => document.getElementById('help').hidden, null, {polling: 10});
  return page;
}

// Where an element is, and the part of it that shows: inside the window and
// inside every box around it that clips what overflows it.
function shown(selector) {
  const e = document.querySelector(selector);
  const r = e.getBoundingClientRect();
  const box = {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
  const part = {left: Math.max(0, r.left), top: Math.max(0, r.top), right: Math.min(innerWidth, r.right),
                bottom: Math.min(innerHeight, r.bottom)};
  for (let a = e.parentElement; a !== null; a = a.parentElement) {
    if (getComputedStyle(a).overflowY === 'visible') continue;
    const c = a.getBoundingClientRect();
    part.left = Math.max(part.left, c.left + a.clientLeft);
    part.top = Math.max(part.top, c.top + a.clientTop);
    part.right = Math.min(part.right, c.left + a.clientLeft + a.clientWidth);
    part.bottom = Math.min(part.bottom, c.top + a.clientTop + a.clientHeight);
  }
  const whole = ['left', 'top', 'right', 'bottom'].every((k) => Math.abs(part[k] - box[k]) < 0.01);
  return {box, part, whole};
}

// Scrolls an element wholly into sight with the mouse's wheel over `over`,
// as a reader or a user looking for a control would; returns its place once
// the scrolling has come to rest (the browser glides it some frames).
async function scrollTo(page, selector, over) {
  for (let turn = 0; ; ++turn) {
    let s = await page.evaluate(shown, selector);
    for (let still = turn === 0 ? 3 : 0; still < 3;) {
      await page.waitForTimeout(30);
      const next = await page.evaluate(shown, selector);
      still = JSON.stringify(next) === JSON.stringify(s) ? still + 1 : 0;
      s = next;
    }
    if (s.whole) return s;
    assert.ok(turn < 40, `${selector} cannot be scrolled into sight: ${JSON.stringify(s)}`);
    const o = await page.evaluate(shown, over);
    await page.mouse.move((o.part.left + o.part.right) / 2, (o.part.top + o.part.bottom) / 2);
    const gap = s.box.top < s.part.top ? s.box.top - s.part.top : s.box.bottom - s.part.bottom;
    await page.mouse.wheel(0, Math.sign(gap) * Math.min(Math.max(Math.abs(gap), 10), 100));
  }
}

// The first visit's help: inside the window, over neither the picture nor a
// control, and every item of it in sight, scrolled to if need be.
async function checkHelp(page, touchScreen) {
  assert.ok(await page.isVisible('#help'), 'no help on a first visit');
  const b = await boxes(page);
  const help = (await page.evaluate(shown, '#help')).part;
  // A reader's touch keeps it until the next key, stroke or control.
  const [x, y] = [(help.left + help.right) / 2, (help.top + help.bottom) / 2];
  if (touchScreen) await page.touchscreen.tap(x, y);
  else await page.mouse.click(x, y);
  assert.ok(!overlap(help, b.canvas), `the help covers the picture: ${JSON.stringify(help)}`);
  for (const control of b.controls.filter((c) => c.what !== 'controls')) {
    assert.ok(!overlap(help, control), `the help covers ${control.what}: ${JSON.stringify(help)}`);
  }
  // The keyboard's words or a touch screen's, whichever show.
  const kind = await page.evaluate(() => (getComputedStyle(document.querySelector('#help .keys')).display === 'none'
    ? 'touch' : 'keys'));
  const items = await page.$$eval(`#help .${kind} .item`, (list) => list.length);
  assert.ok(items > 3, `${items} items of help`);
  for (const i of [...Array(items).keys(), 0]) await scrollTo(page, `#help .${kind} .item:nth-child(${i + 1})`, '#help');
  assert.ok(await page.isVisible('#help'), 'the help went while it was read');
}

// Every control shown: scrolled into sight in the bar if need be, wholly
// inside the window, and taking a click, or a tap on a touch screen, where
// it shows. Stop and Full screen come last, as they end the toy and change
// the window; Share's panel is closed by its own button.
async function checkReach(page, touchScreen) {
  const press = async (selector) => {
    const s = await scrollTo(page, selector, '#controls');
    const x = (s.part.left + s.part.right) / 2;
    const y = (s.part.top + s.part.bottom) / 2;
    assert.ok(s.part.left >= 0 && s.part.top >= 0 && s.part.right <= page.viewportSize().width &&
              s.part.bottom <= page.viewportSize().height, `${selector} leaves the window: ${JSON.stringify(s.box)}`);
    await page.evaluate(() => {
      window.lastPressed = null;
    });
    if (touchScreen) await page.touchscreen.tap(x, y);
    else await page.mouse.click(x, y);
    await page.waitForFunction((id) => window.lastPressed === id, selector.slice(1), {polling: 10, timeout: 10000})
      .catch(async () => assert.fail(`${selector} did not take the ${touchScreen ? 'tap' : 'click'} at (${x}, ${y}); ` +
                                     `the page had '${await page.evaluate(() => window.lastPressed)}'`));
  };
  const ids = await page.$$eval('#controls button', (list) => list.filter((e) => e.getClientRects().length > 0)
    .map((e) => e.id));
  const last = ['stop', 'full-screen'].filter((id) => ids.includes(id));
  for (const id of [...ids.filter((i) => !last.includes(i)), ...last]) {
    await press('#' + id);
    if (id === 'pause') assert.equal(await page.getAttribute('#step', 'disabled'), null, 'Step is off while paused');
    if (id === 'share-button') {
      await page.waitForSelector('#share', {state: 'visible'});
      const panel = await page.evaluate(shown, '#share');
      assert.ok(panel.whole, `the Share panel leaves the window: ${JSON.stringify(panel.box)}`);
      await press('#share-close');
      await page.waitForSelector('#share', {state: 'hidden'});
    }
  }
  if (!touchScreen) assert.ok(!ids.includes('stop'), 'Stop shown without a touch screen');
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

test('the live page at every size: square cells in whole blocks, nothing over the picture, all in reach', async (t) => {
  for (const [what, width, height, device, block] of sizes) {
    await t.test(`${what}, ${width} x ${height}`, async () => {
      const page = await stillLive(width, height, device, supported(width, height));
      const place = await checkLayout(page, block);
      if (block > 0) await checkScreen(page, place);
      if (supported(width, height)) await checkReach(page, device.hasTouch === true);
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
