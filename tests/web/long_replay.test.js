// Replays too long to sit through: the time they take is shown before they
// run, their progress on the page, and Escape, a tap or Stop ends them
// holding the picture reached. And the page opened as a file, which cannot
// run, says why and how to serve it.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

let env;
before(async () => {
  env = await h.start();
});
after(async () => {
  await env.close();
});

const state = (page) => page.evaluate(() => document.documentElement.dataset.replay);

// Waits for a replay to end stopped, and checks that it holds exactly the
// picture of the frame it reached, as its title and the page say.
async function checkStoppedAt(page, seed, frames) {
  await page.waitForFunction(() => document.documentElement.dataset.replay === 'stopped');
  const reached = Number(await page.evaluate(() => document.documentElement.dataset.frame));
  assert.equal(await page.title(), `Tarnel [seed ${seed}, frame ${reached} of ${frames}, stopped]`);
  assert.ok(await page.isVisible('#stopped'));
  assert.match(await page.textContent('#stopped'), new RegExp(`Stopped at frame ${reached} of ${frames}\\.`));
  assert.equal(await page.isVisible('#progress'), false);
  h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--seed', String(seed), '--frames', String(reached)]),
                `the picture of frame ${reached}`);
  return reached;
}

test('a replay of days says so before it runs, and Escape ends it there', async () => {
  const page = await h.openPage(env, '?seed=5&frames=4294967295');
  await page.waitForFunction(() => document.documentElement.dataset.replay === 'asking');
  assert.ok(await page.isVisible('#progress'));
  assert.match(await page.textContent('#progress .text'),
               /^This link replays 4294967295 frames: about \d+ days more at this browser's pace\. Run it\?$/);
  assert.ok(await page.isVisible('#run-on'));
  // Nothing more runs while it waits for an answer, frame after frame.
  const waiting = await page.evaluate(() => document.documentElement.dataset.frame);
  await page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const next = () => (++n === 30 ? resolve() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }));
  assert.equal(await page.evaluate(() => document.documentElement.dataset.frame), waiting);
  await page.keyboard.press('Escape');
  const reached = await checkStoppedAt(page, 5, 4294967295);
  assert.equal(String(reached), waiting);
  await h.closePage(page);
});

// The seconds of a duration as the page words it ("about 3 min more").
function spokenSeconds(text) {
  let m = /about (\d+) h (\d+) min more/.exec(text);
  if (m) return 3600 * Number(m[1]) + 60 * Number(m[2]);
  m = /about (\d+) (s|min|days) more/.exec(text);
  assert.ok(m, `no duration in '${text}'`);
  return Number(m[1]) * {s: 1, min: 60, days: 86400}[m[2]];
}

test('replays of a few seconds never ask, opened again and again', async () => {
  // A few seconds each on a quiet machine, well under a minute on a busy one.
  for (let round = 0; round < 3; ++round) {
    for (const query of ['#seed=1&frames=1500', '?seed=9&frames=3000&keys=0:P,100-900:C']) {
      const page = await h.openPage(env, query);
      await page.waitForFunction(() => ['done', 'asking'].includes(document.documentElement.dataset.replay),
                                 null, {timeout: 120000});
      assert.equal(await state(page), 'done',
                   `${query} asked: ${await page.textContent('#progress .text')}`);
      await h.closePage(page);
    }
  }
});

test('a long replay asks with about the time it then takes', async (t) => {
  const frames = 100000000;
  const page = await h.openPage(env, `#seed=1&frames=${frames}`);
  await page.waitForFunction(() => document.documentElement.dataset.replay === 'asking');
  const asked = spokenSeconds(await page.textContent('#progress .text'));
  await page.click('#run-on');
  // The truth: the pace the replay keeps once it runs on, over a few seconds.
  const look = () => page.evaluate(() => [Number(document.documentElement.dataset.frame), performance.now()]);
  await page.waitForTimeout(1000);
  const [f0, t0] = await look();
  await page.waitForTimeout(5000);
  const [f1, t1] = await look();
  assert.ok(f1 > f0, 'the replay did not run on');
  const truth = (frames - f1) * (t1 - t0) / (f1 - f0) / 1000;
  t.diagnostic(`asked about ${asked} s; the pace after gives ${Math.round(truth)} s`);
  assert.ok(asked < truth * 3 && asked > truth / 3,
            `asked about ${asked} s, the replay's pace gives ${Math.round(truth)} s`);
  await page.keyboard.press('Escape');
  await checkStoppedAt(page, 1, frames);
  await h.closePage(page);
});

// Every change of the progress line, with the page's clock.
function recordProgress() {
  window.progressSeen = [];
  addEventListener('DOMContentLoaded', () => {
    const text = document.querySelector('#progress .text');
    new MutationObserver(() => window.progressSeen.push([performance.now(), text.textContent]))
      .observe(text, {childList: true, characterData: true, subtree: true});
  });
}

test('the time left shrinks with the frames left, and is about nothing at the end', async (t) => {
  // Some seconds of replay: the page's estimate against the time the rest
  // of the replay then took.
  const frames = 12000;
  const page = await h.openPage(env, `#seed=1&frames=${frames}`, {init: [recordProgress]});
  await h.replayDone(page);
  const [seen, end] = await page.evaluate(() => [window.progressSeen, performance.now()]);
  await h.closePage(page);
  const estimates = [];
  for (const [time, text] of seen) {
    if (text.startsWith('This link replays')) continue;  // asked on a machine busy enough
    const m = /^Replaying: frame (\d+) of (\d+) · [\d.]+ %(?: · about (.+) left)?$/.exec(text);
    assert.ok(m, `progress '${text}'`);
    assert.equal(Number(m[2]), frames);
    if (m[3] !== undefined) {
      estimates.push({said: spokenSeconds(`about ${m[3]} more`), left: (end - time) / 1000, text,
                      late: Number(m[1]) >= frames / 2});
    }
  }
  assert.ok(estimates.length >= 5, `${estimates.length} estimates`);
  t.diagnostic(`${estimates.length} estimates over ${((end - seen[0][0]) / 1000).toFixed(1)} s; ` +
               `the last '${estimates.at(-1).text}' with ${estimates.at(-1).left.toFixed(2)} s left`);
  // In its second half never far more than what is left (a load on the
  // machine moves the pace by a factor of 2 or so, the line says whole
  // seconds, and in the first second or two the effect's code runs slower
  // before the browser has optimised it): near the end, a few seconds.
  for (const e of estimates.filter((x) => x.late)) {
    assert.ok(e.said <= 3 * e.left + 3, `'${e.text}' with ${e.left.toFixed(1)} s left`);
  }
  assert.ok(estimates.at(-1).said <= 3, `the last: '${estimates.at(-1).text}'`);
  // And in the main about what is left, not what was done or the whole.
  const ratios = estimates.filter((e) => e.left > 2).map((e) => e.said / e.left).sort((a, b) => a - b);
  assert.ok(ratios.length >= 3, `${ratios.length} estimates with more than 2 s left`);
  const median = ratios[Math.floor(ratios.length / 2)];
  assert.ok(median > 1 / 3 && median < 3, `estimates ${median.toFixed(2)} times the time left, in the median`);
});

test('on a phone a long replay shows its progress; a tap runs it on, another stops it', async () => {
  const page = await h.openPage(env, '#seed=6&frames=4294967295',
                                {width: 390, height: 844, device: {hasTouch: true, isMobile: true}});
  await page.waitForFunction(() => document.documentElement.dataset.replay === 'asking');
  await page.tap('#run-on');
  const first = Number(await page.evaluate(() => document.documentElement.dataset.frame));
  await page.waitForFunction((f) => Number(document.documentElement.dataset.frame) > f + 100, first);
  assert.equal(await state(page), 'running');
  assert.match(await page.textContent('#progress .text'),
               /^Replaying: frame \d+ of 4294967295 · 0\.0 % · about \d+ days left$/);
  await page.tap('#tarnel');
  const reached = await checkStoppedAt(page, 6, 4294967295);
  assert.ok(reached > first + 100);
  // A tap after the end goes full screen, as on the toy.
  await h.closePage(page);
});

test('Stop on the question ends a replay before it runs on', async () => {
  const page = await h.openPage(env, '#seed=7&frames=4000000000');
  await page.waitForFunction(() => document.documentElement.dataset.replay === 'asking');
  await page.click('#stop-replay');
  await checkStoppedAt(page, 7, 4000000000);
  await h.closePage(page);
});

test('opened as a file, the page says why it cannot run and the command that serves it', async () => {
  const file = path.join(process.env.TARNEL_WEB_DIR, 'index.html');
  const page = await h.openPage(env, '', {});
  await page.goto(pathToFileURL(file).href + '#seed=1');
  await page.waitForSelector('#message', {state: 'visible'});
  const text = await page.textContent('#message');
  assert.match(text, /browsers load no WebAssembly from file: addresses/);
  assert.equal(await page.textContent('#message code'),
               `python3 -m http.server -b 127.0.0.1 -d '${path.dirname(file)}' 8000`);
  assert.equal(await page.isVisible('#controls'), false);
  await h.closePage(page);
});
