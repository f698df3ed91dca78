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
