// The live page as a phone and a desktop user meet it: every control by
// touch, square cells on a tall screen, the Share link of the moment on
// screen replayed in a fresh page and by tarnel-render --link, and Escape
// in full screen.
'use strict';

const assert = require('node:assert/strict');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

const {controlledFrames, kNow, kSeed} = h;

// A phone held upright: 390 x 844 CSS pixels at three device pixels each.
const phone = {width: 390, height: 844, device: {hasTouch: true, isMobile: true, deviceScaleFactor: 3}};

let env;
before(async () => {
  env = await h.start();
});
after(async () => {
  await env.close();
});

// The live toy with the animation frames in the test's hands; frame 0 is
// drawn as the window appears. Returns the page and a step() that runs one
// frame.
async function liveToy(options) {
  const page = await h.openPage(env, '', {...options, init: [[controlledFrames, kNow]]});
  // Polled by a timer: Playwright's default polling asks for animation frames,
  // which would join the toy's among those the test hands out.
  await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null,
                             {polling: 10});
  const step = (n = 1) => page.evaluate((count) => {
    for (let i = 0; i < count; ++i) window.testFrames.step();
  }, n);
  return {page, step};
}

// Presses Share and returns the link it gives.
async function shareLink(page, how) {
  await page[how]('#share-button');
  await page.waitForSelector('#share', {state: 'visible'});
  return page.inputValue('#share-link');
}

test('on a phone: a preset and new noise by taps, the picture square, Share and Stop by taps', async () => {
  const {page, step} = await liveToy(phone);
  for (const id of ['#controls', '#share-button', '#stop', '#full-screen']) {
    assert.ok(await page.isVisible(id), `${id} is not shown`);
  }
  const letters = await page.$$eval('#controls button[data-key]', (b) => b.map((e) => e.dataset.key).join(''));
  assert.equal(letters, 'QWERTYASDFGHZXCVBP', 'a button for every key the toy polls');

  await step();                                   // frame 1
  await page.tap('#controls [data-key="D"]');     // a quick tap: held while frame 2 polls
  await step(2);                                  // frames 2, 3
  await page.tap('#controls [data-key="P"]');
  await step(8);                                  // frames 4 to 11
  const want = h.referenceSurface(['--seed', kSeed, '--frames', '12', '--keys', '2:D,4:P']);
  h.sameSurface(await h.canvasWords(page), want, 'after 12 frames with two taps');
  assert.notEqual(h.firstDifference(h.referenceSurface(['--seed', kSeed, '--frames', '12']), want), null,
                  'the taps made no difference');

  // The link of the moment on screen: the same picture through tarnel-render.
  const link = await shareLink(page, 'tap');
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=12&keys=2:D,4:P`);
  h.sameSurface(h.referenceSurface(['--link', link]), want, 'tarnel-render --link');

  // Square cells: the picture 1024 device pixels square (4 for each cell,
  // the most that fit across 1170), and the controls below it rather than
  // over it.
  const [box, bar] = await page.evaluate(() => [document.getElementById('tarnel'), document.getElementById('controls')]
    .map((e) => {
      const r = e.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height].map((v) => v * devicePixelRatio);
    }));
  assert.deepEqual(box.map(Math.round).slice(2), [1024, 1024]);
  assert.ok(bar[1] >= box[1] + box[3] - 0.01, `the controls (top ${bar[1]}) cover the picture`);
  // On the screen each cell is a square block of device pixels: the centre
  // of every block shows its cell.
  const canvas = await h.canvasWords(page);
  await page.tap('#share-close');
  // The help line fades out for 0.6 s after the first tap: a screenshot
  // within that could catch its shadow over the picture.
  await page.waitForFunction(() => getComputedStyle(document.getElementById('help')).opacity === '0',
                             null, {polling: 10});
  const shot = h.decodePng(await page.screenshot());
  assert.deepEqual([shot.width, shot.height], [390 * 3, 844 * 3]);
  const [left, top] = box.map(Math.round);
  for (let y = 0; y < 256; ++y) {
    for (let x = 0; x < 256; ++x) {
      const sx = left + 4 * x + 2;
      const sy = top + 4 * y + 2;
      const got = shot.words[sy * shot.width + sx];
      if (got !== canvas[y * 256 + x]) {
        assert.fail(`cell (${x}, ${y}) shows ${got.toString(16)} at (${sx}, ${sy}), not ${canvas[y * 256 + x].toString(16)}`);
      }
    }
  }

  // Stop by a tap: the picture stays, the title shows no rate.
  await page.tap('#stop');
  await step();
  await page.waitForSelector('#stopped', {state: 'visible'});
  assert.equal(await page.evaluate(() => window.testFrames.pending()), 0, 'the toy still asks for frames');
  assert.equal(await page.title(), 'Tarnel');
  h.sameSurface(await h.canvasWords(page), want, 'after Stop');
  await h.closePage(page);
});

test('a held button holds its letter for as long as it is pressed', async () => {
  const {page, step} = await liveToy(phone);
  await step();                                           // frame 1
  const box = await page.locator('#controls [data-key="Z"]').boundingBox();
  const point = {x: box.x + box.width / 2, y: box.y + box.height / 2};
  const client = await page.context().newCDPSession(page);
  const touch = (type) => client.send('Input.dispatchTouchEvent',
                                      {type, touchPoints: type === 'touchEnd' ? [] : [point]});
  await touch('touchStart');
  await step(3);                                          // frames 2 to 4 see Z
  await touch('touchEnd');
  await step(4);                                          // frames 5 to 8
  const link = await shareLink(page, 'tap');
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=9&keys=2-4:Z`);
  h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--seed', kSeed, '--frames', '9', '--keys', '2-4:Z']),
                'Z held for three frames');
  await h.closePage(page);
});

test('Share while a letter is still held: the link holds it up to the frame on screen', async () => {
  const {page, step} = await liveToy({});
  await step(2);                                          // frames 1, 2
  await page.keyboard.down('x');
  await step();                                           // frame 3 sees X
  let link = await shareLink(page, 'click');
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=4&keys=3:X`);
  h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--link', link]), 'held for one frame');
  await page.click('#share-close');
  await step(2);                                          // frames 4, 5 still see X
  link = await shareLink(page, 'click');
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=6&keys=3-5:X`);
  h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--link', link]), 'held for three frames');
  await page.keyboard.up('x');
  await h.closePage(page);
});

// Fifty changes of the held letters, keys the toy does not poll among them:
// [frames to run before the change, keys to press or release].
function session() {
  const steps = [];
  const letters = 'QWERTYASDFGHZXCVBP';
  for (let i = 0; i < 25; ++i) {
    const a = letters[(i * 7) % letters.length].toLowerCase();
    const chord = i % 5 === 4 ? letters[(i * 3 + 1) % letters.length].toLowerCase() : null;
    steps.push([3 + (i * 11) % 17, ['down', a], chord ? ['down', chord] : null, i % 6 === 0 ? ['press', 'k'] : null]);
    steps.push([1 + (i * 5) % 9, ['up', a], chord ? ['up', chord] : null]);
  }
  return steps;
}

test('the Share link of a recorded session replays it bit for bit, in a fresh page and in tarnel-render', async () => {
  const {page, step} = await liveToy({});
  assert.ok(await page.isVisible('#share-button'), 'Share is not shown');
  let frames = 1;
  for (const [before, ...actions] of session()) {
    await step(before);
    frames += before;
    for (const action of actions) {
      if (action) await page.keyboard[action[0]](action[1]);
    }
  }
  await step(5);
  frames += 5;
  const live = await h.canvasWords(page);
  const link = await shareLink(page, 'click');
  assert.ok(link.startsWith(`${env.server.url}index.html#seed=${kSeed}&frames=${frames}&keys=`), link);
  assert.ok(link.length <= 2048, `${link.length} characters`);
  // The toy runs on; the link stays with the moment it was made.
  await step(10);
  assert.notEqual(h.firstDifference(await h.canvasWords(page), live), null, 'the toy stopped at Share');
  await h.closePage(page);

  const replay = await h.openPage(env, link.slice(env.server.url.length + 'index.html'.length));
  await h.replayDone(replay);
  h.sameSurface(await h.canvasWords(replay), live, 'the link in a fresh page');
  assert.ok(!env.server.addresses.some((r) => r.includes('keys=')), 'the schedule reached the server');
  await h.closePage(replay);
  h.sameSurface(h.referenceSurface(['--link', link]), live, 'tarnel-render --link');
});

test('Escape in full screen leaves it and stops the toy in one press; the title then shows no rate', async () => {
  const page = await h.openPage(env, '');
  await page.waitForFunction(() => /fps/.test(document.title));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#stopped', {state: 'visible'});
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.equal(await page.title(), 'Tarnel');
  await h.closePage(page);
});
