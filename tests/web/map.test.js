// The Map view as a user meets it: opened by a click on a desktop and by a
// tap on a phone, a click or a tap picking the F and k of the cell under
// it, the wheel, a dragged rectangle and two fingers zooming; then Share's
// links, of the map and of the toy with the picked reaction, replayed bit
// for bit in fresh pages (both modules) and by tarnel-render --link; a map
// link's limits on the page, and unstable du and dv.
'use strict';

const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

const {controlledFrames, kNow, kSeed} = h;

const phone = {width: 390, height: 844, device: {hasTouch: true, isMobile: true, deviceScaleFactor: 3}};

let env;
let folder;  // this run's downloads
before(async () => {
  env = await h.start();
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnel-page-map-'));
});
after(async () => {
  await env.close();
  fs.rmSync(folder, {recursive: true, force: true});
});

// Whether this tarnel-render renders maps: until it does, the checks
// against it are skipped with that said, and the page's two modules and the
// native kernels' known answers (web.kernels) vouch for the page's map.
function renderMaps() {
  const r = spawnSync(process.env.TARNEL_RENDER, ['--help'], {encoding: 'utf8'});
  return /--map\b/.test(r.stdout + r.stderr);
}
const kNoRenderMap = 'this tarnel-render takes no --map yet: the map against tarnel-render --link is not checked';

// tarnel-render's map for a link, as the page draws its cells: side x side
// words 0xAARRGGBB, opaque.
function renderMap(link, side) {
  const r = spawnSync(process.env.TARNEL_RENDER, ['--link', link, '--surface', '-'],
                      {maxBuffer: 1 << 28, encoding: 'buffer'});
  assert.equal(r.status, 0, `tarnel-render --link ${link}: ${r.stderr}`);
  assert.equal(r.stdout.length, side * side * 4, 'tarnel-render wrote a surface of another size');
  const words = new Uint32Array(side * side);
  for (let i = 0; i < words.length; ++i) words[i] = (r.stdout.readUInt32LE(4 * i) | 0xFF000000) >>> 0;
  return words;
}

// The page's map cells: {side, steps, range, words} with words as above.
async function mapCells(page) {
  const c = await page.evaluate(() => window.tarnelMapCells());
  const bytes = Buffer.from(c.base64, 'base64');
  assert.equal(bytes.length, c.side * c.side * 4);
  const words = new Uint32Array(c.side * c.side);
  for (let i = 0; i < words.length; ++i) {
    words[i] = ((bytes[4 * i + 3] << 24) | (bytes[4 * i] << 16) | (bytes[4 * i + 1] << 8) | bytes[4 * i + 2]) >>> 0;
  }
  return {side: c.side, steps: c.steps, range: c.range, words};
}

function sameCells(got, want, what) {
  assert.equal(got.length, want.length, `${what}: sizes`);
  for (let i = 0; i < want.length; ++i) {
    if (got[i] !== want[i]) assert.fail(`${what}: cell ${i} is ${got[i].toString(16)}, not ${want[i].toString(16)}`);
  }
}

// The live toy with the animation frames in the test's hands: each step()
// runs the toy's frame and, while the view is open, a slice of the map.
async function liveToy(options) {
  const page = await h.openPage(env, '', {...options, init: [[controlledFrames, kNow]]});
  await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null, {polling: 10});
  const step = (n = 1) => page.evaluate((count) => {
    for (let i = 0; i < count; ++i) window.testFrames.step();
  }, n);
  return {page, step};
}

// The view's range, steps and the map's square (CSS pixels of the window).
async function viewState(page) {
  const d = await page.evaluate(() => ({...document.getElementById('map-view').dataset}));
  const [left, top, size] = d.square.split(',').map(Number);
  return {range: d.range.split(',').map(Number), steps: Number(d.steps), zooming: d.zooming === 'true',
          square: {left, top, size}};
}

// The middle of cell (x, y) of a 256-cell map, in CSS pixels.
function cellPoint(square, x, y) {
  return {x: square.left + (x + 0.5) * square.size / 256, y: square.top + (y + 0.5) * square.size / 256};
}

// F of column x and k of row y as the map's cells have them: the centres,
// worked out in double as written, rounded to float.
function cellValues([F0, F1, K0, K1], x, y, side = 256) {
  return [Math.fround(F0 + (x + 0.5) * (F1 - F0) / side), Math.fround(K0 + (side - 1 - y + 0.5) * (K1 - K0) / side)];
}

async function shareLink(page, how) {
  await page[how]('#share-button');
  await page.waitForSelector('#share', {state: 'visible'});
  const link = await page.inputValue('#share-link');
  await page[how]('#share-close');
  return link;
}

const fragment = (link) => link.slice(env.server.url.length + 'index.html'.length);

// The F and k the view's legend gives as in force, as floats.
async function forceShown(page) {
  const text = await page.textContent('#map-view .legend .force-text');
  const m = /^in force: F ([0-9.e-]+), k ([0-9.e-]+)$/.exec(text);
  assert.ok(m, `the legend says '${text}'`);
  return [Number(m[1]), Number(m[2])].map(Math.fround);
}

// A toy's link holds the pick as a change of F and k alone in `frame`,
// written as plain entries (a compressed schedule is read by the replays).
function checkPickIn(link, frame, feed, kill) {
  if (/keys=~/.test(link)) return;
  const m = /[,=](\d+):rf([0-9.e-]+)k([0-9.e-]+)(?=,|&|$)/.exec(link);
  assert.ok(m, `no pick of F and k in ${link}`);
  assert.deepEqual([Number(m[1]), Math.fround(Number(m[2])), Math.fround(Number(m[3]))], [frame, feed, kill], link);
}

// A map link replayed in a fresh page of each module: the same cells.
async function replayMap(link, want, what, kernels = h.kernels) {
  for (const k of kernels) {
    const page = await h.openPage(env, fragment(link), {init: k.init});
    await h.replayDone(page);
    assert.ok(await page.isVisible('#map-view'), `${what}: the map link does not open the map`);
    const got = await mapCells(page);
    assert.equal(got.steps, want.steps, `${what} (${k.name}): steps`);
    assert.deepEqual(got.range, want.range, `${what} (${k.name}): range`);
    sameCells(got.words, want.words, `${what}, a fresh page (${k.name})`);
    await h.closePage(page);
  }
}

// A toy link replayed in a fresh page of each module and by tarnel-render.
async function replayToy(link, want, what, kernels = h.kernels) {
  for (const k of kernels) {
    const page = await h.openPage(env, fragment(link), {init: k.init});
    await h.replayDone(page);
    h.sameSurface(await h.canvasWords(page), want, `${what}, a fresh page (${k.name})`);
    await h.closePage(page);
  }
  h.sameSurface(h.referenceSurface(['--link', link]), want, `${what}, tarnel-render --link`);
}

test('on a desktop: a click opens the map and picks F and k, the wheel and a rectangle zoom, Share links both', async (t) => {
  const {page, step} = await liveToy({width: 1280, height: 800});
  await step();                                                    // frame 1
  await page.click('#map-button');
  await page.waitForSelector('#map-view', {state: 'visible'});
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('tarnel')).visibility), 'hidden');
  await step(2);                                                   // frames 2, 3 and two slices of the map
  let view = await viewState(page);
  assert.ok(view.steps > 0, 'the map has not run');
  const start = view.range;
  // The default range holds every preset.
  assert.ok(start[0] <= 0.01 && start[1] >= 0.025 && start[2] <= 0.033 && start[3] >= 0.061, `${start}`);

  // A click on cell (60, 100) picks that cell's own F and k, taken by the
  // next frame (4) and recorded.
  const point = cellPoint(view.square, 60, 100);
  await page.mouse.click(point.x, point.y);
  const [feed, kill] = cellValues(start, 60, 100);
  await step(2);                                                   // frame 4 takes it
  assert.deepEqual(await forceShown(page), [feed, kill], 'the reaction in force after the click');

  // The wheel, up over a point: a narrower range about that point; the
  // map runs again for it once the wheel rests.
  const over = cellPoint(view.square, 200, 40);
  await page.mouse.move(over.x, over.y);
  await page.mouse.wheel(0, -400);
  await page.waitForFunction(() => document.getElementById('map-view').dataset.zooming === 'false', null, {polling: 20});
  view = await viewState(page);
  const width = (r) => [r[1] - r[0], r[3] - r[2]];
  const [w0, h0] = width(start);
  const [w1, h1] = width(view.range);
  assert.ok(Math.abs(w1 / w0 - 0.25) < 1e-3 && Math.abs(h1 / h0 - 0.25) < 1e-3, `the wheel gave ${view.range}`);
  const before = cellValues(start, 200, 40);
  const at = [view.range[0] + 200.5 / 256 * w1, view.range[3] - 40.5 / 256 * h1];
  assert.ok(Math.abs(at[0] - before[0]) < w1 / 256 && Math.abs(at[1] - before[1]) < h1 / 256,
            `the point under the wheel moved: ${at} against ${before}`);
  assert.equal(view.steps, 0, 'the map did not start again');

  // A rectangle dragged from cell (32, 64) to cell (160, 192): its range.
  await step(2);
  const wheeled = view.range;
  const a = cellPoint(view.square, 32, 64);
  const b = cellPoint(view.square, 160, 192);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  for (let i = 1; i <= 4; ++i) await page.mouse.move(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4);
  await page.mouse.up();
  view = await viewState(page);
  const [lo, hi] = [cellValues(wheeled, 32, 192), cellValues(wheeled, 160, 64)];
  const [cw, ch] = width(wheeled).map((v) => v / 256);
  assert.ok(Math.abs(view.range[0] - lo[0]) < cw && Math.abs(view.range[1] - hi[0]) < cw &&
            Math.abs(view.range[2] - lo[1]) < ch && Math.abs(view.range[3] - hi[1]) < ch,
            `the rectangle gave ${view.range}, not about ${[lo[0], hi[0], lo[1], hi[1]]}`);
  await step(3);

  // Share while the map shows: a link to this map, which replays it.
  const mapLink = await shareLink(page, 'click');
  const live = await mapCells(page);
  assert.ok(live.steps > 0);
  assert.deepEqual(live.range, view.range.map(Math.fround));
  const m = new RegExp(`#seed=${kSeed}&frames=${live.steps}&params=0\\.06,0\\.04,([0-9.e-]+),([0-9.e-]+)` +
                       '&map=([0-9.e-]+),([0-9.e-]+),([0-9.e-]+),([0-9.e-]+)&grid=256$').exec(mapLink);
  assert.ok(m, mapLink);
  assert.deepEqual([m[1], m[2]].map((v) => Math.fround(Number(v))), [feed, kill], 'the link\'s reaction in force');
  assert.deepEqual(m.slice(3).map((v) => Math.fround(Number(v))), live.range, 'the link\'s range');

  // Closed, the toy shows again; its link holds the pick.
  await page.click('#map-button');
  await page.waitForSelector('#map-view', {state: 'hidden'});
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('tarnel')).visibility), 'visible');
  await step(3);
  const toyLink = await shareLink(page, 'click');
  checkPickIn(toyLink, 4, feed, kill);
  const toy = await h.canvasWords(page);
  await h.closePage(page);

  await replayMap(mapLink, live, 'the map link');
  if (renderMaps()) sameCells(renderMap(mapLink, 256), live.words, 'the map link, tarnel-render --link');
  else t.diagnostic(kNoRenderMap);
  await replayToy(toyLink, toy, 'the toy with the pick');
});

test('on a phone: a tap opens the map and picks, two fingers zoom, the view fits beside the bar', async (t) => {
  const {page, step} = await liveToy(phone);
  await step();
  await page.tap('#map-button');
  await page.waitForSelector('#map-view', {state: 'visible'});
  await step(2);
  let view = await viewState(page);

  // The view lies in the room above the bar, its square on whole device
  // pixels and wholly in the window; its buttons take taps.
  const [bar, viewBox] = await page.evaluate(() => ['controls', 'map-view']
    .map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
  assert.ok(viewBox.bottom <= bar.top + 0.01, `the map view reaches into the bar: ${JSON.stringify(viewBox)}`);
  const s = view.square;
  assert.ok(s.left >= 0 && s.top >= 0 && s.left + s.size <= 390 && s.top + s.size <= bar.top, JSON.stringify(s));
  for (const v of [s.left, s.top, s.size]) assert.ok(Math.abs(v * 3 - Math.round(v * 3)) < 1e-3, `${JSON.stringify(s)}`);
  assert.ok(s.size * 3 >= 900, `a square of ${s.size * 3} device pixels`);

  // A tap picks cell (180, 30).
  const point = cellPoint(s, 180, 30);
  await page.touchscreen.tap(point.x, point.y);
  const [feed, kill] = cellValues(view.range, 180, 30);
  await step(2);                                                  // frame 4 takes it
  assert.deepEqual(await forceShown(page), [feed, kill], 'the reaction in force after the tap');

  // The map keeps its place whatever the values the legend shows.
  view = await viewState(page);
  assert.deepEqual(view.square, s, 'the map moved');

  // Two fingers spread from 60 to 180 CSS pixels apart about the square's
  // middle: a third of the range, about the same middle.
  const client = await page.context().newCDPSession(page);
  const middle = {x: s.left + s.size / 2, y: s.top + s.size / 2};
  const fingers = (spread) => [{x: middle.x - spread / 2, y: middle.y, id: 0}, {x: middle.x + spread / 2, y: middle.y, id: 1}];
  await client.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: fingers(60)});
  for (const spread of [90, 120, 150, 180]) {
    await client.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: fingers(spread)});
  }
  await client.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await page.waitForFunction(() => document.getElementById('map-view').dataset.zooming === 'false', null, {polling: 20});
  const pinched = (await viewState(page)).range;
  const ratio = (pinched[1] - pinched[0]) / (view.range[1] - view.range[0]);
  assert.ok(Math.abs(ratio - 1 / 3) < 1e-3, `two fingers gave ${pinched} (${ratio} of the width)`);
  const centre = (r) => [(r[0] + r[1]) / 2, (r[2] + r[3]) / 2];
  const [c0, c1] = [centre(view.range), centre(pinched)];
  assert.ok(Math.abs(c0[0] - c1[0]) < 1e-6 && Math.abs(c0[1] - c1[1]) < 1e-6, `the middle moved: ${c1} from ${c0}`);
  assert.equal(await page.evaluate(() => window.testFrames.pending() > 0), true);
  await step(2);

  // Whole map: back to the range it began with.
  await page.tap('#map-whole');
  assert.deepEqual((await viewState(page)).range, view.range);
  await step(2);
  const mapLink = await shareLink(page, 'tap');
  const live = await mapCells(page);
  assert.match(mapLink, /&map=0,0\.05,0\.03,0\.07&grid=256$/);
  // Closed by the bar's button, by a tap.
  await page.tap('#map-button');
  await page.waitForSelector('#map-view', {state: 'hidden'});
  await step(2);
  const toyLink = await shareLink(page, 'tap');
  checkPickIn(toyLink, 4, feed, kill);
  const toy = await h.canvasWords(page);
  await h.closePage(page);

  await replayMap(mapLink, live, 'the phone\'s map link', [h.kernels[1]]);
  if (renderMaps()) sameCells(renderMap(mapLink, 256), live.words, 'the phone\'s map link, tarnel-render --link');
  else t.diagnostic(kNoRenderMap);
  h.sameSurface(h.referenceSurface(['--link', toyLink]), toy, 'the phone\'s pick, tarnel-render --link');
});

test('at 300 x 300 the view and its buttons lie inside the window, beside the bar, and a click picks', async () => {
  for (const device of [{}, {hasTouch: true, isMobile: true, deviceScaleFactor: 1}]) {
    const {page, step} = await liveToy({width: 300, height: 300, device});
    const how = device.hasTouch ? 'tap' : 'click';
    await page[how]('#map-button');
    await page.waitForSelector('#map-view', {state: 'visible'});
    await step();
    const view = await viewState(page);
    // The bar's buttons as far as they show: the bar scrolls here.
    const boxes = await page.evaluate(() => {
      const box = (e) => e.getBoundingClientRect().toJSON();
      const bar = box(document.getElementById('controls'));
      const shown = [...document.querySelectorAll('#controls button')].filter((e) => e.getClientRects().length > 0)
        .map(box).map((b) => ({left: Math.max(b.left, bar.left), top: Math.max(b.top, bar.top),
                               right: Math.min(b.right, bar.right), bottom: Math.min(b.bottom, bar.bottom)}))
        .filter((b) => b.left < b.right && b.top < b.bottom);
      return {bar: [bar, ...shown], buttons: [...document.querySelectorAll('#map-view button')].map(box)};
    });
    const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    const square = {left: view.square.left, top: view.square.top, right: view.square.left + view.square.size,
                    bottom: view.square.top + view.square.size};
    assert.ok(view.square.size >= 40, `a square of ${view.square.size} CSS pixels`);
    for (const b of [...boxes.buttons, square]) {
      assert.ok(b.left >= 0 && b.top >= 0 && b.right <= 300 && b.bottom <= 300, `outside the window: ${JSON.stringify(b)}`);
      for (const c of boxes.bar) assert.ok(!overlap(b, c), `${JSON.stringify(b)} covers a control of the bar`);
    }
    for (const b of boxes.buttons) assert.ok(!overlap(b, square), `a button covers the map: ${JSON.stringify(b)}`);
    const point = cellPoint(view.square, 128, 128);
    if (device.hasTouch) await page.touchscreen.tap(point.x, point.y);
    else await page.mouse.click(point.x, point.y);
    await step(2);
    const [feed, kill] = cellValues(view.range, 128, 128);
    assert.deepEqual(await forceShown(page), [feed, kill], 'the reaction in force after the pick');
    await page[how]('#map-close');
    await page.waitForSelector('#map-view', {state: 'hidden'});
    checkPickIn(await shareLink(page, how), 2, feed, kill);
    await h.closePage(page);
  }
});

test('map links: unstable du and dv give the same bits in both modules; what the page does not run gets one line', async (t) => {
  // Beyond the stable range: du 0.078 holds only where F is below about
  // 0.04, so after 60 steps the map holds numbers, infinities and NaNs
  // (1187 of its cells); du and dv of 0.9 and 1 blow up everywhere at once.
  // The same bits in both modules, whatever NaN's payload.
  for (const [query, frames] of [['seed=7&frames=60&params=0.078,0.02,0.02,0.05&map=0.03,0.3,0.04,0.06&grid=64', 60],
                                 ['seed=7&frames=5&params=0.9,1,0.02,0.05&map=0.01,0.03,0.04,0.06&grid=64', 5]]) {
    const link = `${env.server.url}index.html#${query}`;
    const first = await h.openPage(env, fragment(link));
    await h.replayDone(first);
    const want = await mapCells(first);
    assert.equal(want.side, 64);
    assert.equal(await first.title(), `Tarnel map [seed 7, frame ${frames} of ${frames}]`);
    // Ctrl+S saves the map's cells, named as its link.
    const [file] = await Promise.all([first.waitForEvent('download'), first.keyboard.press('Control+s')]);
    assert.equal(file.suggestedFilename(), `tarnel-map-seed7-frame${frames}.png`);
    const saved = path.join(folder, `${process.pid}-${frames}.png`);
    await file.saveAs(saved);
    const png = h.decodePng(fs.readFileSync(saved));
    assert.deepEqual([png.width, png.height], [64, 64]);
    sameCells(png.words, want.words, `${query}: the saved map`);
    await h.closePage(first);
    assert.ok(new Set(want.words).size > 1, `${query}: a map of one colour`);
    await replayMap(link, want, query, [h.kernels[1]]);
    if (renderMaps()) sameCells(renderMap(link, 64), want.words, `${query}, tarnel-render --link`);
    else t.diagnostic(kNoRenderMap);
  }

  for (const [query, message] of [
    ['#map=0,0.05,0.03,0.07&grid=1024', /the page runs maps of up to 512 cells a side, and this link's has 1024/],
    // As tarnel-render says it, cut to nothing by the run's length or not.
    ['#frames=10&map=0,0.05,0.03,0.07&keys=30:A', /^--keys cannot be given with --map: a map has no keys/],
    ['#map=0.05,0.05,0.03,0.07', /F0 must be less than F1/],
  ]) {
    const page = await h.openPage(env, query);
    await page.waitForSelector('#message', {state: 'visible'});
    assert.match(await page.textContent('#message'), message, query);
    assert.ok(await page.isHidden('#map-view'), `${query}: the map shows`);
    await h.closePage(page);
  }
});
