// Links with strokes: the canvas must end up holding exactly the surface
// that tarnel-render --link writes for the same link, with the SIMD module
// and with the plain one; and a link that a chat app has added its own
// parameters to replays as the link it was.
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, test} = require('node:test');
const h = require('./harness.js');

const {kernels} = h;

// Paint and erase, taps, paths with every kind of step, edges crossed, a
// stroke in the frame of a P, strokes beginning together, a move over the
// whole grid at the largest radius, a stroke cut by the end of the run.
const links = [
  '#seed=31&frames=120&keys=0:P,20-59:A,10:p8.128.128.Y5ZZZY20,15:e12.250.3.x9y-7Y6,30:p3.0.0,45:P,' +
      '45:p20.60.60.zfzfzf,70:Z,80:e40.128.128,80:p2.128.128.x-30y2Y9',
  '?seed=4294967295&frames=400#keys=0:p64.0.0.x255y255Y3,100:T,101:p1.1.1,200:e6.255.255.ZZZfffY50zAzAzA,' +
      '399:p9.9.9.Y99',
  // The same, with what chat apps add to the query.
  '?fbclid=IwAR0x_9-z&utm_source=chat#seed=3&frames=60&keys=5:A,2:p6.100.20.ZZZfffY9,20:e3.100.20',
];

let env;
before(async () => {
  env = await h.start();
});
after(async () => {
  await env.close();
});

for (const k of kernels) {
  describe(`replay links with strokes, ${k.name} kernels`, () => {
    for (const link of links) {
      test(link, async () => {
        const page = await h.openPage(env, link, {init: k.init});
        await h.replayDone(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.kernels), k.name);
        assert.ok(env.server.requests.includes(k.module), `${k.module} was not loaded`);
        const [, seed, frames] = /seed=(\d+)&frames=(\d+)/.exec(link);
        assert.equal(await page.title(), `Tarnel [seed ${seed}, frame ${frames} of ${frames}]`);
        const want = h.referenceSurface(['--link', link]);
        h.sameSurface(await h.canvasWords(page), want, link);
        // The strokes made a difference: without them the picture is another.
        assert.notEqual(h.firstDifference(h.referenceSurface(['--seed', seed, '--frames', frames]), want), null,
                        'the strokes did nothing');
        await h.closePage(page);
      });
    }
  });
}
