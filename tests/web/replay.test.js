// Replay links: the canvas must end up holding exactly the surface that
// tarnel-render writes for the same options, with the SIMD module and with
// the plain one that browsers without SIMD get.
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, test} = require('node:test');
const h = require('./harness.js');

const {kernels} = h;

// [query, tarnel-render's arguments]
const cases = [
  ['?seed=1', ['--seed', '1']],
  ['?seed=42&frames=600&keys=0:P,100:A,250:AZ', ['--seed', '42', '--frames', '600', '--keys', '0:P,100:A,250:AZ']],
  // Keys in any order, a frame named twice, P held over several frames, the
  // last frame keyed.
  ['?keys=299:C,10:B,10:Z,11:P,12:P,13:P&frames=300&seed=4294967295',
   ['--seed', '4294967295', '--frames', '300', '--keys', '299:C,10:B,10:Z,11:P,12:P,13:P']],
  // Every preset letter in turn, with letters the toy does not poll mixed in.
  ['?seed=7&frames=180&keys=' + 'QWERTYASDFGHZXCVB'.split('').map((c, i) => `${i * 10}:${c}IJ`).join(','),
   ['--seed', '7', '--frames', '180', '--keys',
    'QWERTYASDFGHZXCVB'.split('').map((c, i) => `${i * 10}:${c}IJ`).join(',')]],
  // Nothing run: the zero surface.
  ['?seed=3&frames=0', ['--seed', '3', '--frames', '0']],
  // The fragment, ranges, and both halves of a link together.
  ['#seed=42&frames=600&keys=0:P,100-199:A,150-160:Z,250:AZ',
   ['--seed', '42', '--frames', '600', '--keys', '0:P,100-199:A,150-160:Z,250:AZ']],
  ['?seed=9&frames=40#keys=0%3AP%2C10-19%3AA', ['--seed', '9', '--frames', '40', '--keys', '0:P,10-19:A']],
  // A schedule running past the end is cut there.
  ['?seed=2&frames=30&keys=20-99:C,30:A', ['--seed', '2', '--frames', '30', '--keys', '20-29:C']],
];

let env;
before(async () => {
  env = await h.start();
});
after(async () => {
  await env.close();
});

for (const k of kernels) {
  describe(`replay links, ${k.name} kernels`, () => {
    for (const [query, args] of cases) {
      test(query, async () => {
        const page = await h.openPage(env, query, {init: k.init});
        await h.replayDone(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.kernels), k.name);
        assert.ok(env.server.requests.includes(k.module), `${k.module} was not loaded`);
        const frames = args.includes('--frames') ? args[args.indexOf('--frames') + 1] : '1';
        assert.equal(await page.title(), `Tarnel [seed ${args[1]}, frame ${frames} of ${frames}]`);
        h.sameSurface(await h.canvasWords(page), h.referenceSurface(args), query);
        // A replay is a picture: no help line over it, no message.
        assert.equal(await page.isVisible('#help'), false);
        assert.equal(await page.isVisible('#message'), false);
        await h.closePage(page);
      });
    }
  });
}

describe('replay links', () => {
  test('a schedule of 4096 entries in the fragment, which no server sees, replays', async () => {
    const letters = 'QWERTYASDFGHZXCVB';
    const entries = [];
    for (let i = 0; i < 4096; ++i) {
      const first = (i * 37) % 580;
      entries.push(`${first}-${first + i % 5}:${letters[i % 17]}IJKLMNOUIJKLMNOU`);
    }
    const keys = entries.join(',');
    assert.ok(keys.length > 100000, `${keys.length} characters`);
    const page = await h.openPage(env, `#seed=8&frames=600&keys=${keys}`);
    await h.replayDone(page);
    h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--seed', '8', '--frames', '600', '--keys', keys]),
                  '4096 entries');
    assert.ok(env.server.requests.every((r) => r.length < 100), 'a long request reached the server');
    await h.closePage(page);
  });

  test('a link of no frame shows the picture before the first frame, and says what it is', async () => {
    const page = await h.openPage(env, '#seed=4&frames=0');
    await h.replayDone(page);
    assert.equal(await page.title(), 'Tarnel [seed 4, frame 0 of 0]');
    h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--seed', '4', '--frames', '0']), 'frame 0');
    assert.ok(await page.isVisible('#no-frames'), 'a black page without words');
    assert.match(await page.textContent('#no-frames'), /no frame \(frames=0\).*black/s);
    await h.closePage(page);
  });

  test('without a seed the clock seeds the run, and the title names the seed', async () => {
    const page = await h.openPage(env, '?frames=40&keys=5:D');
    await h.replayDone(page);
    const m = /^Tarnel \[seed (\d+), frame 40 of 40\]$/.exec(await page.title());
    assert.ok(m, `title '${await page.title()}'`);
    h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--seed', m[1], '--frames', '40', '--keys', '5:D']),
                  'the picture of the named seed');
    await h.closePage(page);
  });

  test('a long replay runs in slices, showing its progress, and ends on the last frame', async () => {
    const page = await h.openPage(env, '?seed=5&frames=2500');
    const titles = [];
    while (!(await page.evaluate(() => document.documentElement.dataset.replay === 'done'))) {
      titles.push(await page.title());
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    }
    titles.push(await page.title());
    const frames = titles.filter((t) => t !== 'Tarnel').map((t) => {
      const m = /^Tarnel \[seed 5, frame (\d+) of 2500\]$/.exec(t);
      assert.ok(m, `title '${t}'`);
      return Number(m[1]);
    });
    assert.ok(frames.some((f) => f > 0 && f < 2500), `no title between the first and last frame: ${titles}`);
    for (let i = 1; i < frames.length; ++i) assert.ok(frames[i] >= frames[i - 1], `titles went back: ${titles}`);
    assert.equal(frames[frames.length - 1], 2500);
    h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--seed', '5', '--frames', '2500']), 'final');
    await h.closePage(page);
  });
});
