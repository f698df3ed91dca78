// The live page's frame time in Chromium (see page_frame_time.sh): the page
// times each frame itself (tarnelFrameTimes in web/frames.js): `work` from the
// animation frame waking the program to its next wait (keys, the effect,
// painting, drawing the picture), `rendered` up to the first task after the
// browser has laid out and painted the frame too. Printed as medians over
// the frames of the measured seconds, with the frames they cover and their
// rate. Unless told `still`, a stroke is drawn all the while: a finger (the
// phone) or the mouse's button held (the desktop) going round the picture,
// a sample about every 8 ms, through the DevTools protocol's input.
'use strict';

const h = require('../tests/web/harness.js');

const seconds = Number(process.argv[2] || 10);
const kernels = process.argv[3] || 'simd128';
const input = process.argv[4] || 'drag';
if (!(seconds > 0) || !['simd128', 'plain'].includes(kernels) || !['drag', 'still'].includes(input)) {
  console.error('usage: page_frame_time.sh [SECONDS [simd128|plain [drag|still]]]');
  process.exit(2);
}

const settings = [
  {name: 'phone 390x844 at 3x, touch, CPU slowed 4x', width: 390, height: 844, throttle: 4,
   device: {hasTouch: true, isMobile: true, deviceScaleFactor: 3}},
  {name: 'desktop 1920x1080', width: 1920, height: 1080, throttle: 1, device: {}},
];

// Draws one stroke until `until.done`: round and round the middle of the
// picture, as a finger on a touch screen and with the mouse elsewhere.
// Resolves with the samples sent.
async function drag(page, cdp, touch, until) {
  const box = await page.locator('#tarnel').boundingBox();
  const at = (t) => ({x: box.x + box.width * (0.5 + 0.3 * Math.cos(t * 3.1)),
                      y: box.y + box.height * (0.5 + 0.3 * Math.sin(t * 2.3))});
  const send = touch
    ? (type, p) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: type === 'touchEnd' ? [] : [{...p, id: 1}]})
    : (type, p) => cdp.send('Input.dispatchMouseEvent', {type, x: p.x, y: p.y, button: 'left',
                                                         buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1});
  const [start, move, end] = touch ? ['touchStart', 'touchMove', 'touchEnd']
                                   : ['mousePressed', 'mouseMoved', 'mouseReleased'];
  const started = Date.now();
  let p = at(0);
  await send(start, p);
  // Not each waited for: the browser acknowledges a touch move only at its
  // next frame, and a finger moves on meanwhile. A few at most on their way.
  let samples = 0;
  let sending = 0;
  const sent = [];
  while (!until.done) {
    await new Promise((resolve) => setTimeout(resolve, 8));
    if (sending >= 8) continue;
    p = at((Date.now() - started) / 1000);
    ++sending;
    sent.push(send(move, p).finally(() => --sending));
    ++samples;
  }
  await Promise.all(sent);
  await send(end, p);
  return samples;
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

async function measure(env, s) {
  const init = kernels === 'plain' ? [() => { WebAssembly.validate = () => false; }] : [];
  const page = await h.openPage(env, '', {width: s.width, height: s.height, device: s.device, init});
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: s.throttle});
  await page.waitForFunction(() => window.tarnelFrameTimes && window.tarnelFrameTimes().frames > 0);
  const got = await page.evaluate(() => document.documentElement.dataset.kernels);
  if (got !== kernels) throw new Error(`asked for ${kernels}, the page took ${got}`);
  const until = {done: false};
  const dragged = input === 'drag' ? drag(page, cdp, s.device.hasTouch === true, until) : Promise.resolve(0);
  await page.waitForTimeout(2000);
  const first = await page.evaluate(() => window.tarnelFrameTimes().frames);
  const started = Date.now();
  // The page keeps its latest 512 frames: collect them as they come.
  const work = [];
  const rendered = [];
  let seen = first;
  while (Date.now() - started < seconds * 1000) {
    await page.waitForTimeout(Math.min(2000, seconds * 1000));
    const t = await page.evaluate(() => window.tarnelFrameTimes());
    const fresh = Math.min(t.frames - seen, t.work.length);
    for (let f = t.frames - fresh; f < t.frames - 1; ++f) {  // the newest may not be rendered yet
      work.push(t.work[f % t.work.length]);
      rendered.push(t.rendered[f % t.rendered.length]);
    }
    seen = t.frames - 1;
  }
  const elapsed = (Date.now() - started) / 1000;
  until.done = true;
  const samples = await dragged;
  // The stroke was drawn: the Share link holds it.
  const link = await page.evaluate(() => {
    document.getElementById('share-button').click();
    return document.getElementById('share-link').value;
  });
  if (input === 'drag' && !/[=,]\d+:p\d/.test(link)) {
    throw new Error(`the drag painted no stroke: ${link.slice(0, 200)}`);
  }
  await h.closePage(page);
  return {work: median(work), rendered: median(rendered), frames: work.length, rate: (seen - first) / elapsed,
          samples: samples / (elapsed + 2)};
}

(async () => {
  const env = await h.start();
  try {
    const load = require('node:os').loadavg()[0].toFixed(2);
    console.log(`${kernels} module, ${seconds} s per setting, ${input === 'drag' ? 'a stroke drawn' : 'no input'}, ` +
                `load average ${load}`);
    for (const s of settings) {
      const r = await measure(env, s);
      console.log(`${s.name}: median work ${r.work.toFixed(2)} ms, with rendering ${r.rendered.toFixed(2)} ms ` +
                  `(${r.frames} frames, ${r.rate.toFixed(1)} frames/s` +
                  (input === 'drag' ? `, ${r.samples.toFixed(0)} pointer samples/s)` : ')'));
    }
  } finally {
    await env.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
