// Painting on the live page with a mouse, a pen and fingers, driven by real
// input: the Share link must name exactly the cells under the places the test
// put the pointer (found by the page's documented inverse, worked out here
// from the canvas's box and the device pixel ratio) with the radius in force,
// and the page's canvas must be tarnel-render's surface for that link. The
// link then replays bit for bit in a fresh page with both modules and in
// tarnel-render's lossless clips.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

const {controlledFrames, kNow, kSeed} = h;

const touch = (deviceScaleFactor) => ({hasTouch: true, isMobile: true, deviceScaleFactor});
const phone = {width: 390, height: 844, device: touch(3)};
const tablet = {width: 820, height: 1180, device: touch(2)};
const desktop = {width: 1920, height: 1080, device: {}};

// What the page takes before the first stroke: the radius it documents.
const kDefaultRadius = 8;

let env;
let folder;  // this run's clips
before(async () => {
  env = await h.start();
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnel-page-paint-'));
});
after(async () => {
  await env.close();
  fs.rmSync(folder, {recursive: true, force: true});
});

// The latest pointer event the page has had, and its requests for full
// screen. A touch reaches the page at its next rendering, after the call
// that sent it has returned, so each input is waited for until it arrives.
function watchPointer() {
  window.lastPointer = null;
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
    addEventListener(type, (e) => {
      window.lastPointer = [e.type, e.clientX, e.clientY];
    }, true);
  }
  window.fullScreenRequests = 0;
  const request = Element.prototype.requestFullscreen;
  Element.prototype.requestFullscreen = function (...args) {
    ++window.fullScreenRequests;
    return request.apply(this, args);
  };
  // Whether the menu of the secondary button was let through.
  window.menusShown = 0;
  addEventListener('contextmenu', (e) => {
    if (!e.defaultPrevented) ++window.menusShown;
  });
}

// The live toy with its animation frames in the test's hands (see
// touch_share.test.js); step(n) hands out n of them, and step.frame is the
// frame that runs next (frame 0 is drawn as the window appears). While the
// page is paused the test hands them out with step.held(n), which runs none
// unless asked to step.
async function liveToy(options, init = []) {
  const page = await h.openPage(env, '', {...options, init: [[controlledFrames, kNow], watchPointer, ...init]});
  await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null, {polling: 10});
  const hand = (n) => page.evaluate((count) => {
    for (let i = 0; i < count; ++i) window.testFrames.step();
  }, n);
  const step = async (n = 1) => {
    await hand(n);
    step.frame += n;
  };
  step.frame = 1;
  step.held = hand;
  return {page, step, cdp: await page.context().newCDPSession(page)};
}

// The picture's place as the browser shows it, in device pixels.
async function geometry(page) {
  const g = await page.evaluate(() => {
    const r = document.getElementById('tarnel').getBoundingClientRect();
    return {left: r.left * devicePixelRatio, top: r.top * devicePixelRatio, size: r.width * devicePixelRatio,
            dpr: devicePixelRatio};
  });
  for (const what of ['left', 'top', 'size']) g[what] = Math.round(g[what]);
  g.block = g.size / 256;
  return g;
}

// A place for the pointer: device pixel (px, py) of the screen and a
// fraction of a device pixel into it, and the cell the documented inverse
// gives for that pixel, held to the picture.
function spot(g, px, py, fraction = 0) {
  const cell = (p, origin) => Math.min(255, Math.max(0, Math.floor((p - origin) / g.block)));
  return {x: (px + fraction) / g.dpr, y: (py + fraction) / g.dpr, cell: [cell(px, g.left), cell(py, g.top)]};
}
// Device pixel `offset` of cell (cx, cy)'s block (cells outside 0..255 lie
// beside the picture).
function inCell(g, cx, cy, offset = 0, fraction = 0) {
  return spot(g, g.left + Math.floor(cx * g.block) + offset, g.top + Math.floor(cy * g.block) + offset, fraction);
}

// Waits until the page has had the pointer event.
async function arrived(page, type, s) {
  try {
    await page.waitForFunction(([t, x, y]) => {
      const p = window.lastPointer;
      return p !== null && p[0] === t && Math.abs(p[1] - x) < 1e-3 && Math.abs(p[2] - y) < 1e-3;
    }, [type, s.x, s.y], {polling: 10, timeout: 10000});
  } catch (e) {
    const last = await page.evaluate(() => window.lastPointer);
    const gesture = last && last[0] === 'pointercancel' ? ' (the browser took the touch for a gesture of its own)' : '';
    throw new Error(`the page did not get ${type} at (${s.x}, ${s.y}) within 10 s; its latest: ` +
                    `${JSON.stringify(last)}${gesture}`);
  }
}

// The pointers, each as press, move and release at a spot, waited for.
function mouse(page, button = 'left') {
  return {
    async down(s) {
      await page.mouse.move(s.x, s.y);
      await page.mouse.down({button});
      await arrived(page, 'pointerdown', s);
    },
    async move(s) {
      await page.mouse.move(s.x, s.y);
      await arrived(page, 'pointermove', s);
    },
    async up(s) {
      await page.mouse.up({button});
      await arrived(page, 'pointerup', s);
    },
  };
}

// A finger through the DevTools protocol; `others` are fingers already down
// and staying where they are ({x, y, id}). Chromium lifts the fingers a
// touchEnd names, or all of them when it names none.
function finger(page, cdp, id = 1, others = []) {
  const points = (s) => [...others, {x: s.x, y: s.y, id}];
  return {
    async down(s) {
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: points(s)});
      await arrived(page, 'pointerdown', s);
    },
    async move(s) {
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: points(s)});
      await arrived(page, 'pointermove', s);
    },
    // Several moves sent at once, waited for only at the last: the browser
    // hands them to the page as one event with the samples coalesced.
    async moves(spots) {
      for (const s of spots) await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: points(s)});
      await arrived(page, 'pointermove', spots.at(-1));
    },
    async up(s) {
      await cdp.send('Input.dispatchTouchEvent',
                     {type: 'touchEnd', touchPoints: others.length > 0 ? [{x: s.x, y: s.y, id}] : []});
      await arrived(page, 'pointerup', s);
    },
  };
}

// A tap on a control by another finger while `held` ({x, y, id}) stays down.
async function tapBeside(page, cdp, selector, held) {
  const box = await page.locator(selector).boundingBox();
  const s = {x: box.x + box.width / 2, y: box.y + box.height / 2};
  await finger(page, cdp, 9, [held]).down(s);
  await finger(page, cdp, 9, [held]).up(s);
}

// A pen's tip.
function pen(page, cdp) {
  const send = (type, s, buttons) => cdp.send('Input.dispatchMouseEvent', {
    type, x: s.x, y: s.y, button: type === 'mouseMoved' ? 'none' : 'left', buttons, clickCount: 1,
    pointerType: 'pen'});
  return {
    async down(s) {
      await send('mousePressed', s, 1);
      await arrived(page, 'pointerdown', s);
    },
    async move(s) {
      await send('mouseMoved', s, 1);
      await arrived(page, 'pointermove', s);
    },
    async up(s) {
      await send('mouseReleased', s, 0);
      await arrived(page, 'pointerup', s);
    },
  };
}

// Draws a stroke: pressed at `start` before the next frame, then for each
// entry of `frames` the pointer's moves before a frame runs, one frame each
// (the first entry's in the frame of the press); released after the last,
// and one frame run. Returns the points the recorded stroke must have,
// [frame, x, y]: each sample in a cell of its own, and in every frame after
// the first that has none but is not the last, the point where the pointer
// stayed.
async function drawStroke(pointer, step, start, frames = [[]]) {
  const frame = step.frame;
  await pointer.down(start);
  const points = [[frame, ...start.cell]];
  let at = start;
  for (let i = 0; i < frames.length; ++i) {
    let moved = false;
    for (const s of frames[i]) {
      await pointer.move(s);
      if (s.cell[0] !== points.at(-1)[1] || s.cell[1] !== points.at(-1)[2]) {
        points.push([frame + i, ...s.cell]);
        moved = true;
      }
      at = s;
    }
    const last = i + 1 === frames.length;
    if (i > 0 && !last && !moved) points.push([frame + i, ...points.at(-1).slice(1)]);
    if (!last) await step();
  }
  await pointer.up(at);
  await step();
  return points;
}

// The strokes of a Share link: mode, radius and the points of its path,
// [frame, x, y], read by the grammar of tarnel-render(1).
const kStepLetters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw';
function strokesOf(link) {
  const keys = /[#&]keys=([^&]*)/.exec(link);
  const strokes = [];
  for (const entry of keys ? keys[1].split(',') : []) {
    const m = /^(\d+):([pe])(\d+)\.(\d+)\.(\d+)(?:\.(.*))?$/.exec(entry);
    if (!m) continue;
    let [frame, x, y] = [m[1], m[4], m[5]].map(Number);
    const points = [[frame, x, y]];
    const steps = m[6] || '';
    let moveX = 0;
    let moveY = 0;
    for (let i = 0; i < steps.length;) {
      const sameFrame = steps[i] === 'z';
      if (sameFrame) ++i;
      let change = [0, 0];
      let count = 1;
      const set = /^x(-?\d+)y(-?\d+)/.exec(steps.slice(i));
      if (set) {
        [moveX, moveY] = [0, 0];
        change = [Number(set[1]), Number(set[2])];
        i += set[0].length;
      } else {
        const letter = kStepLetters.indexOf(steps[i]);
        assert.ok(letter >= 0, `'${steps[i]}' in ${entry}`);
        change = [letter % 7 - 3, Math.floor(letter / 7) - 3];
        const digits = /^\d+/.exec(steps.slice(++i));
        if (digits) {
          count = Number(digits[0]);
          i += digits[0].length;
        }
      }
      for (let k = 0; k < count; ++k) {
        moveX += change[0];
        moveY += change[1];
        if (!sameFrame) ++frame;
        x += moveX;
        y += moveY;
        points.push([frame, x, y]);
      }
    }
    strokes.push({mode: m[2], radius: Number(m[3]), points});
  }
  return strokes;
}

// Presses Share (a click, or a tap on a touch screen) and returns the link.
async function shareLink(page, how = 'click') {
  await page[how]('#share-button');
  await page.waitForSelector('#share', {state: 'visible'});
  const link = await page.inputValue('#share-link');
  await page[how]('#share-close');
  return link;
}

// The page's canvas is tarnel-render's surface for the link, and the
// strokes made a difference.
async function checkPicture(page, link) {
  const want = h.referenceSurface(['--link', link]);
  h.sameSurface(await h.canvasWords(page), want, `the canvas against tarnel-render --link '${link}'`);
  const frames = /&frames=(\d+)/.exec(link)[1];
  const keysOnly = link.replace(/([#&]keys=)([^&]*)/, (all, name, keys) => {
    const letters = keys.split(',').filter((e) => !/:[pe]\d/.test(e));
    return letters.length ? name + letters.join(',') : '';
  });
  assert.notEqual(h.firstDifference(h.referenceSurface(['--link', keysOnly]), want), null,
                  `the strokes of ${link} made no difference (frames ${frames})`);
}

// Places in the given cells, at the edges of their blocks, in their
// middles and at fractions of a pixel in turn.
function spotsIn(g, cells) {
  return cells.map(([cx, cy], i) => inCell(g, cx, cy, i % 3 === 1 ? Math.floor(g.block / 2) : 0,
                                          [0, 0.25, 0.5, 0.75][i % 4]));
}

// The link in a fresh page with each module, and in tarnel-render's
// lossless clips decoded by FFmpeg: the clip's last frame, like the page,
// is `picture`.
async function checkReplays(link, picture) {
  for (const k of h.kernels) {
    const page = await h.openPage(env, link.slice(env.server.url.length + 'index.html'.length), {init: k.init});
    await h.replayDone(page);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.kernels), k.name);
    h.sameSurface(await h.canvasWords(page), picture, `the link in a fresh page, ${k.name} module`);
    await h.closePage(page);
  }
  const frames = Number(/&frames=(\d+)/.exec(link)[1]);
  for (const format of ['mkv', 'apng']) {
    const clip = path.join(folder, `${process.pid}-${Date.now()}.${format}`);
    execFileSync(process.env.TARNEL_RENDER, ['--link', link, '--quiet', '--video', clip]);
    const rgb = execFileSync('ffmpeg', ['-v', 'error', '-i', clip, '-fps_mode', 'passthrough', '-f', 'rawvideo',
                                        '-pix_fmt', 'rgb24', '-'], {maxBuffer: 256 << 20});
    const frameBytes = 256 * 256 * 3;
    assert.equal(rgb.length, frames * frameBytes, `the .${format} clip's frames`);
    const last = rgb.subarray(rgb.length - frameBytes);
    const words = new Uint32Array(256 * 256);
    for (let i = 0; i < words.length; ++i) {
      words[i] = (0xFF000000 | (last[3 * i] << 16) | (last[3 * i + 1] << 8) | last[3 * i + 2]) >>> 0;
    }
    h.sameSurface(words, picture, `the last frame of tarnel-render --link LINK --video x.${format}`);
  }
}

// Whether the spots lie in the window (outside the picture they test the
// drag held to its edge).
async function inWindow(page, spots) {
  const [width, height] = await page.evaluate(() => [innerWidth, innerHeight]);
  for (const s of spots) assert.ok(s.x >= 0 && s.y >= 0 && s.x < width && s.y < height, JSON.stringify(s));
}

test('a mouse on a desktop: a drag paints, the right button erases, a click is a dot, the wheel sets the radius', async () => {
  const {page, step} = await liveToy(desktop);
  const g = await geometry(page);
  assert.equal(g.block, 4, 'a 1920 x 1080 desktop shows 4 device pixels to the cell');
  await step(3);
  const left = mouse(page);
  // A sample a frame, a frame with none; then four in one frame, each a
  // sharp turn (none lies within a cell of the way past it, so all stay);
  // then off the picture with the button held, below, right and left of it:
  // held to its edge.
  const path = spotsIn(g, [[30, 40], [31, 40], [33, 44], [60, 80], [64, 81], [60, 84]]);
  const turns = spotsIn(g, [[90, 60], [120, 90], [90, 120], [130, 140]]);
  const off = [inCell(g, 140, 262), inCell(g, 300, 262, 1, 0.5), inCell(g, 300, 100, 2), inCell(g, -9, 255)];
  await inWindow(page, off);
  assert.deepEqual(off.map((s) => s.cell), [[140, 255], [255, 255], [255, 100], [0, 255]]);
  const first = await drawStroke(left, step, path[0],
                                 [[], [path[1]], [path[2]], [], [path[3]], [path[4], path[5]], turns, off]);
  await step(2);

  // The wheel over the picture: a notch up is one stop up, shown in the bar
  // and as a ring on the picture while it changes.
  const over = inCell(g, 200, 200);
  await page.mouse.move(over.x, over.y);
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(() => document.getElementById('radius').textContent === 'brush 10' &&
                                   !document.getElementById('brush-ring').hidden, null, {polling: 10});
  assert.equal(await page.evaluate(() => [scrollX, scrollY, visualViewport.scale].join()), '0,0,1', 'the wheel scrolled');

  // A click: a stroke of one point. A drag with the right button erases,
  // and no menu opens.
  const clicked = await drawStroke(left, step, inCell(g, 200, 30, 1, 0.25));
  const erased = await drawStroke(mouse(page, 'right'), step, inCell(g, 45, 45),
                                  [[inCell(g, 47, 50)], [inCell(g, 90, 90, 3)]]);
  await step(3);
  assert.equal(await page.evaluate(() => window.menusShown), 0, 'the right button opened a menu over the picture');

  const link = await shareLink(page);
  assert.equal(/&frames=(\d+)/.exec(link)[1], String(step.frame));
  assert.deepEqual(strokesOf(link), [
    {mode: 'p', radius: kDefaultRadius, points: first},
    {mode: 'p', radius: 10, points: clicked},
    {mode: 'e', radius: 10, points: erased},
  ], link);
  await checkPicture(page, link);
  assert.equal(await page.evaluate(() => window.fullScreenRequests), 0, 'a click or a drag went full screen');
  assert.equal(await page.evaluate(() => getSelection().toString()), '', 'a drag selected text');
  assert.equal(await page.evaluate(() => window.testFrames.pending()), 1, 'the toy stopped');
  const picture = await h.canvasWords(page);
  await h.closePage(page);
  await checkReplays(link, picture);
});

test('the wheel during a stroke: it goes on from the pointer at the new radius, the one the ring shows', async () => {
  const {page, step} = await liveToy(desktop);
  const g = await geometry(page);
  await step(2);
  const left = mouse(page);
  const spots = spotsIn(g, [[40, 40], [90, 60], [140, 90], [200, 90], [210, 200]]);
  const frame = step.frame;
  await left.down(spots[0]);
  await left.move(spots[1]);
  await step();
  // Two notches up with the pointer still: the ring shows 12 around it, and
  // the next frame paints there at 12, though the pointer has not moved.
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => document.getElementById('radius').textContent === 'brush 12' &&
                                   !document.getElementById('brush-ring').hidden, null, {polling: 10});
  const ring = await page.evaluate(() => document.getElementById('brush-ring').getBoundingClientRect().width);
  assert.ok(Math.abs(ring * g.dpr - 25 * g.block) < 0.01, `a ring ${ring} CSS pixels across for radius 12`);
  await step();
  await left.move(spots[2]);
  await step();
  // One notch down, then moves: they paint at 10.
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(() => document.getElementById('radius').textContent === 'brush 10', null,
                             {polling: 10});
  await left.move(spots[3]);
  await left.move(spots[4]);
  await left.up(spots[4]);
  await step(2);
  const link = await shareLink(page);
  const cells = spots.map((s) => s.cell);
  assert.deepEqual(strokesOf(link), [
    {mode: 'p', radius: kDefaultRadius, points: [[frame, ...cells[0]], [frame, ...cells[1]]]},
    {mode: 'p', radius: 12, points: [[frame + 1, ...cells[1]], [frame + 2, ...cells[2]]]},
    {mode: 'p', radius: 10, points: [[frame + 3, ...cells[2]], [frame + 3, ...cells[3]], [frame + 3, ...cells[4]]]},
  ], link);
  await checkPicture(page, link);
  await h.closePage(page);
});

// What a touch has done to the page besides painting.
const viewState = (page) => page.evaluate(() => ({
  scroll: [scrollX, scrollY, document.scrollingElement.scrollTop], zoom: visualViewport.scale,
  offset: [visualViewport.offsetLeft, visualViewport.offsetTop], fullScreenRequests: window.fullScreenRequests,
  fullScreen: document.fullscreenElement !== null, selected: getSelection().toString()}));
const untouched = {scroll: [0, 0, 0], zoom: 1, offset: [0, 0], fullScreenRequests: 0, fullScreen: false,
                   selected: ''};

test('a finger on a phone: a drag paints, a second finger does nothing, Erase erases, + sets the radius', async () => {
  const {page, step, cdp} = await liveToy(phone);
  const g = await geometry(page);
  assert.equal(g.block, 4, 'a phone shows 4 device pixels to the cell');
  await step(2);
  // Down the picture and across it, on block edges (where a place in single
  // precision reads just below the edge) and between them.
  const one = finger(page, cdp);
  const path = spotsIn(g, [[128, 10], [128, 60], [129, 61], [100, 140], [101, 250], [232, 250], [232, 253]]);
  const first = await drawStroke(one, step, path[0], [[path[1]], [path[2], path[3]], [], [path[4]], [path[5]], [path[6]]]);
  // A frame's samples coalesced into one event, all of them taken: sharp
  // turns, none left out of the path.
  const turns = spotsIn(g, [[30, 30], [90, 40], [40, 90], [120, 130], [10, 200]]);
  const frame = step.frame;
  await one.down(turns[0]);
  await one.moves(turns.slice(1));
  await one.up(turns.at(-1));
  await step();
  const coalesced = turns.map((s) => [frame, ...s.cell]);

  // A second finger while the first is down draws nothing, and spreading
  // it away from the first, a pinch, zooms nothing.
  const start = inCell(g, 60, 200, 1, 0.5);
  const held = inCell(g, 70, 200, 2);
  const twoFrame = step.frame;
  await one.down(start);
  await one.move(held);
  await step();
  const two = finger(page, cdp, 2, [{x: held.x, y: held.y, id: 1}]);
  const pinch = [inCell(g, 80, 180), inCell(g, 120, 120), inCell(g, 200, 40)];
  await two.down(pinch[0]);
  for (const s of pinch.slice(1)) {
    await two.move(s);
    await step();
  }
  await two.up(pinch[2]);
  const after = inCell(g, 40, 230, 3, 0.75);
  await one.move(after);
  await step();
  await one.up(after);
  await step();
  const second = [[twoFrame, ...start.cell], [twoFrame, ...held.cell], [twoFrame + 1, ...held.cell],
                  [twoFrame + 2, ...held.cell], [twoFrame + 3, ...after.cell]];
  assert.deepEqual(await viewState(page), untouched, 'two fingers on the picture');

  // Erase on, the radius one stop up by a tap on +.
  await page.tap('#erase');
  assert.equal(await page.getAttribute('#erase', 'aria-pressed'), 'true');
  await page.tap('#radius-up');
  assert.equal(await page.textContent('#radius'), 'brush 10');
  const erased = await drawStroke(one, step, inCell(g, 128, 100), [[], [inCell(g, 130, 130, 1, 0.5)], [inCell(g, 190, 150)]]);
  await page.tap('#erase');
  const dot = await drawStroke(one, step, inCell(g, 20, 20, 3, 0.75));
  await step(2);

  const link = await shareLink(page, 'tap');
  assert.deepEqual(strokesOf(link), [
    {mode: 'p', radius: kDefaultRadius, points: first},
    {mode: 'p', radius: kDefaultRadius, points: coalesced},
    {mode: 'p', radius: kDefaultRadius, points: second},
    {mode: 'e', radius: 10, points: erased},
    {mode: 'p', radius: 10, points: dot},
  ], link);
  await checkPicture(page, link);
  assert.deepEqual(await viewState(page), untouched, 'after the strokes');
  const picture = await h.canvasWords(page);
  await h.closePage(page);
  await checkReplays(link, picture);
});

test('a tablet: a finger and a pen paint, - sets the radius', async () => {
  const {page, step, cdp} = await liveToy(tablet);
  const g = await geometry(page);
  assert.equal(g.block, 6, 'a tablet shows 6 device pixels to the cell');
  await step();
  const path = spotsIn(g, [[10, 10], [11, 12], [40, 12], [40, 200], [255, 255], [0, 0]]);
  const byFinger = await drawStroke(finger(page, cdp), step, path[0], [path.slice(1, 3), [path[3]], [path[4], path[5]]]);
  await page.tap('#radius-down');
  await page.tap('#radius-down');
  assert.equal(await page.textContent('#radius'), 'brush 6');
  const byPen = await drawStroke(pen(page, cdp), step, inCell(g, 150, 50, 5, 0.5),
                                 [[], [inCell(g, 152, 53, 1)], [], [inCell(g, 100, 100, 4, 0.25)]]);
  await step(2);
  const link = await shareLink(page, 'tap');
  assert.deepEqual(strokesOf(link), [
    {mode: 'p', radius: kDefaultRadius, points: byFinger},
    {mode: 'p', radius: 6, points: byPen},
  ], link);
  await checkPicture(page, link);
  assert.deepEqual(await viewState(page), untouched);
  await h.closePage(page);
});

test('strokes drawn while paused paint at the next frame run: a finger and Step, a mouse and . and Space', async (t) => {
  await t.test('a finger on a phone, lifted before Step', async () => {
    const {page, step, cdp} = await liveToy(phone);
    const g = await geometry(page);
    await step(4);
    await page.tap('#pause');
    const still = await h.canvasWords(page);
    // Sharp turns (none left out), over held frames.
    const turns = spotsIn(g, [[100, 100], [150, 100], [100, 150], [160, 170]]);
    const one = finger(page, cdp);
    await one.down(turns[0]);
    for (const s of turns.slice(1)) {
      await one.move(s);
      await step.held(1);
    }
    await one.up(turns.at(-1));
    await step.held(2);
    h.sameSurface(await h.canvasWords(page), still, 'a paused picture changed');
    assert.equal(/&keys=/.test(await shareLink(page, 'tap')), false, 'a stroke was recorded while paused');
    const frame = step.frame;
    await page.tap('#step');
    await step.held(3);                                       // one frame with all of it, then held
    ++step.frame;
    assert.notEqual(h.firstDifference(await h.canvasWords(page), still), null, 'the step painted nothing');
    await page.tap('#pause');
    await step(2);
    const link = await shareLink(page, 'tap');
    assert.equal(/&frames=(\d+)/.exec(link)[1], String(frame + 3));
    assert.deepEqual(strokesOf(link), [{mode: 'p', radius: kDefaultRadius,
                                        points: turns.map((s) => [frame, ...s.cell])}], link);
    await checkPicture(page, link);
    await h.closePage(page);
  });

  await t.test('a mouse held down over a step and the resume', async () => {
    const {page, step} = await liveToy(desktop);
    const g = await geometry(page);
    await step(3);
    await page.keyboard.press(' ');
    const left = mouse(page);
    const spots = spotsIn(g, [[20, 200], [60, 200], [20, 240], [70, 250], [200, 250], [200, 10]]);
    await left.down(spots[0]);
    await left.move(spots[1]);
    await step.held(2);
    const frame = step.frame;
    await page.keyboard.press('.');
    await step.held(2);                                       // one frame, then held
    ++step.frame;
    await left.move(spots[2]);
    await left.move(spots[3]);
    await step.held(1);
    await page.keyboard.press(' ');
    await step();                                             // resumed
    await left.move(spots[4]);
    await step();
    await step();                                             // the pointer stays
    await left.move(spots[5]);
    await left.up(spots[5]);
    await step(2);
    const link = await shareLink(page);
    const cells = spots.map((s) => s.cell);
    assert.deepEqual(strokesOf(link), [{mode: 'p', radius: kDefaultRadius, points: [
      [frame, ...cells[0]], [frame, ...cells[1]], [frame + 1, ...cells[2]], [frame + 1, ...cells[3]],
      [frame + 2, ...cells[4]], [frame + 3, ...cells[4]], [frame + 4, ...cells[5]]]}], link);
    await checkPicture(page, link);
    await h.closePage(page);
  });
});

// [what, CSS width, height, device settings, what to do before painting].
// Waits poll by a timer: the page's animation frames are the test's.
const shapes = [
  ['phone at 2.625 device pixels', 412, 915, touch(2.625)],
  ['phone on its side', 844, 390, touch(3)],
  ['laptop at 1.25 device pixels', 1536, 864, {deviceScaleFactor: 1.25}],
  ['small desktop window', 800, 600, {}],
  ['tiny window, touch', 160, 120, touch(1)],
  ['tiny window at 1.5 device pixels', 300, 200, {deviceScaleFactor: 1.5}],
  ['desktop in full screen', 1280, 720, {}, async (page) => {
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null, {polling: 10});
  }],
  ['phone turned on its side', 390, 844, touch(3), async (page) => {
    await page.setViewportSize({width: 844, height: 390});
    await page.waitForFunction(() => document.getElementById('controls').classList.contains('side'), null,
                               {polling: 10});
  }],
];

test('at every size and shape the stroke is the cells under the pointer, edges and fractions of a pixel included', async (t) => {
  for (const [what, width, height, device, prepare] of shapes) {
    await t.test(`${what}, ${width} x ${height}`, async () => {
      const {page, step, cdp} = await liveToy({width, height, device});
      if (prepare) await prepare(page);
      const g = await geometry(page);
      // The first device pixel of a block (where single precision reads
      // just below the edge), its last, its middle, fractions; and a place
      // beside the picture, held to its edge.
      const last = Math.max(0, Math.ceil(g.block) - 1);
      const spots = [inCell(g, 0, 0), inCell(g, 255, 255, last, 0.75), inCell(g, 17, 201, Math.floor(last / 2), 0.5),
                     inCell(g, 128, 128), inCell(g, 254, 3, last, 0.25), inCell(g, 3, 250, 0, 0.5)];
      const [viewWidth, viewHeight] = await page.evaluate(() => [innerWidth * devicePixelRatio,
                                                                 innerHeight * devicePixelRatio]);
      const beside = g.left >= 2 ? spot(g, g.left - 2, g.top + 5) : g.top + g.size + 2 < viewHeight
        ? spot(g, g.left + 5, g.top + g.size + 2) : spot(g, g.left + g.size + 2, g.top + 5);
      assert.ok(beside.x * g.dpr < viewWidth && beside.y * g.dpr < viewHeight, 'no room beside the picture');
      spots.push(beside);
      const pointer = device.hasTouch ? finger(page, cdp) : mouse(page);
      await step();
      const points = await drawStroke(pointer, step, spots[0], [[], ...spots.slice(1).map((s) => [s])]);
      await step();
      const link = await shareLink(page);
      assert.deepEqual(strokesOf(link), [{mode: 'p', radius: kDefaultRadius, points}], link);
      await checkPicture(page, link);
      await h.closePage(page);
    });
  }
});
