// Frame time of the page in Chromium, SIMD module and plain module: the mean
// time of one effect frame (keys, step, colours, glow; not the showing of the
// picture) over a replay run, as the page measures it per slice: the median
// of several runs' means, and the fastest slice of all (about 12 ms of
// frames), which a busy machine disturbs least. Not a test: figures depend on
// the machine. PARAMETERS are more of the link's (e.g. map=0,0.05,0.03,0.07
// to time the map's step, a frame of a map link).
//   node frame_time.js [FRAMES [RUNS [PARAMETERS]]]   (see frame_time.sh)
'use strict';

const h = require('./harness.js');

const frames = Number(process.argv[2] || 3000);
const runs = Number(process.argv[3] || 5);
const more = process.argv[4] ? '&' + process.argv[4] : '';

(async () => {
  const env = await h.start();
  try {
    for (const [name, init] of [['simd128', []], ['plain', [() => { WebAssembly.validate = () => false; }]]]) {
      const means = [];
      const best = [];
      for (let r = 0; r < runs; ++r) {
        const page = await h.openPage(env, `?seed=1&frames=${frames}${more}`, {init});
        await h.replayDone(page);
        const data = await page.evaluate(() => ({...document.documentElement.dataset}));
        if (data.kernels !== name) throw new Error(`asked for ${name}, the page took ${data.kernels}`);
        means.push(Number(data.frameMs));
        best.push(Number(data.bestSliceFrameMs));
        await h.closePage(page);
      }
      const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
      console.log(`${name}: ${median(means).toFixed(3)} ms per frame, fastest slice ${Math.min(...best).toFixed(3)} ms ` +
                  `(median of ${runs} runs of ${frames} frames: ${means.map((t) => t.toFixed(3)).join(' ')})`);
    }
  } finally {
    await env.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
