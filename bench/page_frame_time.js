// The live page's frame time in Chromium (see page_frame_time.sh): the page
// times each frame itself (tarnelFrameTimes in web/page.js): `work` from the
// animation frame waking the program to its next wait (keys, the effect,
// drawing the picture), `rendered` up to the first task after the browser
// has laid out and painted the frame too. Printed as medians over the
// frames of the measured seconds, with the frames they cover and their rate.
'use strict';

const h = require('../tests/web/harness.js');

const seconds = Number(process.argv[2] || 10);
const kernels = process.argv[3] || 'simd128';
if (!(seconds > 0) || !['simd128', 'plain'].includes(kernels)) {
  console.error('usage: page_frame_time.sh [SECONDS [simd128|plain]]');
  process.exit(2);
}

const settings = [
  {name: 'phone 390x844 at 3x, touch, CPU slowed 4x', width: 390, height: 844, throttle: 4,
   device: {hasTouch: true, isMobile: true, deviceScaleFactor: 3}},
  {name: 'desktop 1920x1080', width: 1920, height: 1080, throttle: 1, device: {}},
];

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
  await h.closePage(page);
  return {work: median(work), rendered: median(rendered), frames: work.length, rate: (seen - first) / elapsed};
}

(async () => {
  const env = await h.start();
  try {
    const load = require('node:os').loadavg()[0].toFixed(2);
    console.log(`${kernels} module, ${seconds} s per setting, load average ${load}`);
    for (const s of settings) {
      const r = await measure(env, s);
      console.log(`${s.name}: median work ${r.work.toFixed(2)} ms, with rendering ${r.rendered.toFixed(2)} ms ` +
                  `(${r.frames} frames, ${r.rate.toFixed(1)} frames/s)`);
    }
  } finally {
    await env.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
