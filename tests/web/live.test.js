// The page as the toy: frame-rate title, held letters, P, Escape, full
// screen, and a replay's picture filling the window in blocks.
'use strict';

const assert = require('node:assert/strict');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

const {controlledFrames, kNow, kSeed} = h;

const fpsTitle = /^Tarnel \[\d+\.\d{3} fps\]$/;

let env;
before(async () => {
  env = await h.start();
});
after(async () => {
  await env.close();
});

test('the title shows the frame rate and changes; the help line gives way to the first key', async () => {
  const page = await h.openPage(env, '');
  // With the bar, once the module has started the toy.
  await page.waitForSelector('#help', {state: 'visible'});
  await page.waitForFunction((re) => new RegExp(re).test(document.title), fpsTitle.source);
  const first = await page.title();
  await page.waitForFunction(([re, t]) => new RegExp(re).test(document.title) && document.title !== t,
                             [fpsTitle.source, first]);
  await page.keyboard.press('Shift');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('help')).opacity === '0');
  await h.closePage(page);
});

// The SIMD module, and the plain one a browser without SIMD gets.
const modules = [
  ['simd128', []],
  ['plain', [() => {
    WebAssembly.validate = () => false;
  }]],
];

for (const [kernels, init] of modules) {
  test(`held letters and P change the run as tarnel-render's key schedule does, Escape stops (${kernels})`, async () => {
    const page = await h.openPage(env, '', {init: [...init, [controlledFrames, kNow]]});
    assert.equal(await page.evaluate(() => document.documentElement.dataset.kernels), kernels);
    const step = () => page.evaluate(() => window.testFrames.step());
    // Frame 0 is drawn as the window appears; then the toy waits for a frame.
    // Polled by a timer: Playwright's default polling asks for animation frames,
    // which would join the toy's among those the test hands out.
    await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null,
                               {polling: 10});
    await step();                    // frame 1
    await page.keyboard.down('d');   // held while frame 2 polls
    await step();                    // frame 2
    await page.keyboard.up('d');
    await step();                    // frame 3
    await page.keyboard.down('Shift');
    await page.keyboard.down('P');   // upper case, as with Shift or Caps Lock
    await step();                    // frame 4
    await step();                    // frame 5: still held
    await page.keyboard.up('P');
    await page.keyboard.up('Shift');
    await page.keyboard.down('k');   // not a preset: nothing happens
    await step();                    // frame 6
    await page.keyboard.up('k');
    for (let f = 7; f < 12; ++f) await step();

    const args = ['--seed', kSeed, '--frames', '12', '--keys', '2:D,4:P,5:P'];
    const want = h.referenceSurface(args);
    h.sameSurface(await h.canvasWords(page), want, 'after 12 frames');
    // The keys mattered: without either of them the picture is another.
    for (const keys of ['2:D', '4:P,5:P']) {
      assert.notEqual(h.firstDifference(h.referenceSurface(['--seed', kSeed, '--frames', '12', '--keys', keys]), want),
                      null, `the same picture with only ${keys}`);
    }
    // The title follows the caption within a second.
    await page.waitForFunction((re) => new RegExp(re).test(document.title), fpsTitle.source, {polling: 50});

    // Escape: the window closes, the loop ends and asks for no more frames,
    // the last picture stays and the page says how to start again.
    const cursor = () => page.evaluate(() => getComputedStyle(document.getElementById('tarnel')).cursor);
    // The toy hides the cursor over its window; on the page the pointer
    // paints, and shows where.
    assert.equal(await cursor(), 'crosshair', 'the page shows the pointer that paints over its picture');
    assert.equal(await page.isVisible('#stopped'), false);
    await page.keyboard.press('Escape');
    await step();
    assert.equal(await page.evaluate(() => window.testFrames.pending()), 0);
    assert.equal(await page.isVisible('#stopped'), true);
    assert.match(await page.textContent('#stopped'), /Reload the page to start again/);
    h.sameSurface(await h.canvasWords(page), want, 'after Escape');
    assert.equal(await cursor(), 'auto', 'the cursor is back once the toy has stopped');
    await h.closePage(page);
  });
}

test('a letter with Ctrl, Cmd or Alt is no preset: Ctrl+C in the Share panel and Ctrl+Z record nothing', async () => {
  const page = await h.openPage(env, '', {init: [[controlledFrames, kNow]]});
  await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null, {polling: 10});
  const step = (n = 1) => page.evaluate((count) => {
    for (let i = 0; i < count; ++i) window.testFrames.step();
  }, n);
  await step(2);                                  // frames 1, 2
  // Copying the link: Ctrl+C in the Share panel, its link selected.
  await page.click('#share-button');
  await page.waitForSelector('#share', {state: 'visible'});
  assert.equal(await page.evaluate(() => document.activeElement.id), 'share-link');
  await page.keyboard.press('Control+c');
  await step();
  // Undo, held for frames; and the other modifiers, each held over a frame.
  await page.keyboard.down('Control');
  await page.keyboard.down('z');
  await step(3);
  await page.keyboard.up('z');
  await page.keyboard.up('Control');
  for (const chord of ['Meta+x', 'Alt+q', 'Control+Shift+p']) {
    const keys = chord.split('+');
    for (const key of keys) await page.keyboard.down(key);
    await step();
    for (const key of keys.reverse()) await page.keyboard.up(key);
  }
  // A letter held on when Ctrl comes and let go under it is let go.
  await page.keyboard.down('d');
  await step();                                   // frame 10 with D
  await page.keyboard.down('Control');
  await page.keyboard.up('d');
  await step();
  await page.keyboard.up('Control');
  await step(2);
  await page.click('#share-button');
  const link = await page.inputValue('#share-link');
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=14&keys=10:D`);
  h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--link', link]), 'with the chords');
  await h.closePage(page);
});

test('Escape stops the animation with the browser\'s own frames', async () => {
  const page = await h.openPage(env, '');
  await page.waitForFunction((re) => new RegExp(re).test(document.title), fpsTitle.source);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#stopped', {state: 'visible'});
  const title = await page.title();
  const picture = await h.canvasWords(page);
  await page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const next = () => (++n === 30 ? resolve() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }));
  assert.equal(await page.title(), title);
  assert.equal(h.firstDifference(await h.canvasWords(page), picture), null, 'the picture changed after Escape');
  await h.closePage(page);
});

// Counts the page's requests for full screen, and lets them through.
function countFullScreenRequests() {
  const request = Element.prototype.requestFullscreen;
  window.fullScreenRequests = 0;
  Element.prototype.requestFullscreen = function (...args) {
    ++window.fullScreenRequests;
    return request.apply(this, args);
  };
}

test('a click or Enter goes full screen; letters do not', async (t) => {
  for (const [what, act] of [
    ['letters', (page) => page.keyboard.press('F').then(() => page.keyboard.press('Shift+F'))],
    ['click', (page) => page.click('#tarnel')],
    ['Enter', (page) => page.keyboard.press('Enter')],
  ]) {
    await t.test(what, async () => {
      const page = await h.openPage(env, '?seed=1&frames=3', {init: [countFullScreenRequests]});
      await h.replayDone(page);
      await act(page);
      // The key and click handlers run while the input is dispatched.
      const requests = await page.evaluate(() => window.fullScreenRequests);
      if (what === 'letters') {
        assert.equal(requests, 0);
      } else {
        assert.equal(requests, 1);
        await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
      }
      await h.closePage(page);
    });
  }
});

test('a replay fills the window with the picture in whole square blocks, in the middle', async (t) => {
  // [window width, height, picture left, top, width, height]: the largest
  // whole multiple of 256 that fits (a replay shows no controls).
  for (const [width, height, left, top, w, h_] of [
    [1024, 768, 128, 0, 768, 768],
    [768, 1280, 0, 256, 768, 768],
    [512, 1280, 0, 384, 512, 512],
    [1280, 512, 384, 0, 512, 512],
  ]) {
    await t.test(`${width} x ${height}`, async () => {
      const page = await h.openPage(env, '?seed=11&frames=20', {width, height});
      await h.replayDone(page);
      const box = await page.evaluate(() => {
        const r = document.getElementById('tarnel').getBoundingClientRect();
        return [r.left, r.top, r.width, r.height, innerWidth, innerHeight];
      });
      assert.deepEqual(box.map((v) => Math.round(v * 1000) / 1000), [left, top, w, h_, width, height]);
      const canvas = await h.canvasWords(page);
      const shot = h.decodePng(await page.screenshot());
      assert.deepEqual([shot.width, shot.height], [width, height]);
      const bx = w / 256;
      const by = h_ / 256;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const inside = x >= left && x < left + w && y >= top && y < top + h_;
          const want = inside ? canvas[Math.floor((y - top) / by) * 256 + Math.floor((x - left) / bx)] : 0xFF000000;
          const got = shot.words[y * width + x];
          if (got !== want) {
            assert.fail(`screen pixel (${x}, ${y}) is ${got.toString(16)}, expected ${want.toString(16)}`);
          }
        }
      }
      await h.closePage(page);
    });
  }
});
