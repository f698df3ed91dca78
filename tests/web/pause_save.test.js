// Pause, step and save on the live page, and the frame-rate readout, as a
// user meets them: by keys on a desktop, by taps on a phone. A paused page
// runs no frame and records none, so that Share's link still replays the
// session bit for bit; Save's PNG holds the pixels tarnel-render --png
// writes for that link.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

const {controlledFrames, kNow, kSeed} = h;

const phone = {width: 390, height: 844, device: {hasTouch: true, isMobile: true, deviceScaleFactor: 3}};

let env;
let folder;  // this run's downloads and pictures
before(async () => {
  env = await h.start();
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnel-page-save-'));
});
after(async () => {
  await env.close();
  fs.rmSync(folder, {recursive: true, force: true});
});

// The live toy with its animation frames in the test's hands (see
// touch_share.test.js); step(n) hands out n of them.
async function liveToy(options = {}, init = []) {
  const page = await h.openPage(env, '', {...options, init: [[controlledFrames, kNow], ...init]});
  await page.waitForFunction(() => window.testFrames && window.testFrames.pending() === 1, null, {polling: 10});
  const step = (n = 1) => page.evaluate((count) => {
    for (let i = 0; i < count; ++i) window.testFrames.step();
  }, n);
  return {page, step};
}

async function shareLink(page, how = 'click') {
  await page[how]('#share-button');
  await page.waitForSelector('#share', {state: 'visible'});
  const link = await page.inputValue('#share-link');
  await page[how]('#share-close');
  return link;
}

const framesOf = (link) => Number(/&frames=(\d+)/.exec(link)[1]);

test('Space pauses and resumes, . steps one frame, and the Share link still replays bit for bit', async () => {
  const {page, step} = await liveToy();
  await step(5);                                  // frames 1 to 5
  await page.keyboard.press(' ');
  assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
  const still = await h.canvasWords(page);
  await step(6);                                  // held: nothing runs
  h.sameSurface(await h.canvasWords(page), still, 'a paused picture changed');
  assert.equal(framesOf(await shareLink(page)), 6, 'held frames were recorded');

  await page.keyboard.down('d');
  await page.keyboard.press('.');
  await step(3);                                  // frame 6 with D, then held
  await page.keyboard.up('d');
  await page.keyboard.press('.');
  await page.keyboard.press('.');
  await step(4);                                  // frames 7 and 8, then held
  assert.equal(framesOf(await shareLink(page)), 9);
  await page.keyboard.press(' ');
  assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
  await step(3);                                  // frames 9 to 11
  const link = await shareLink(page);
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=12&keys=6:D`);
  const want = h.referenceSurface(['--seed', kSeed, '--frames', '12', '--keys', '6:D']);
  h.sameSurface(await h.canvasWords(page), want, 'after pause, steps and resume');
  h.sameSurface(h.referenceSurface(['--link', link]), want, 'tarnel-render --link');
  await h.closePage(page);
});

test('on a phone: a letter tapped while paused is taken by the step, by taps alone', async () => {
  const {page, step} = await liveToy(phone);
  await step(2);                                  // frames 1, 2
  await page.tap('#pause');
  assert.equal(await page.textContent('#pause'), 'Resume');
  await page.tap('#controls [data-key="A"]');     // let go at once
  await step(3);                                  // held: the tap waits
  await page.tap('#step');
  await step(2);                                  // frame 3 with A, then held
  await page.tap('#pause');
  await step(2);                                  // frames 4, 5
  const link = await shareLink(page, 'tap');
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=6&keys=3:A`);
  h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--link', link]), 'the steps by taps');
  await h.closePage(page);
});

test('a letter tapped on the keyboard while paused is taken by the step, as a tap on its button is', async () => {
  const {page, step} = await liveToy();
  await step(3);                                  // frames 1 to 3
  await page.keyboard.press(' ');
  await page.keyboard.down('a');
  await page.waitForTimeout(150);
  await step(2);                                  // held: the paused page's paints take the key
  await page.keyboard.up('a');
  await step(2);                                  // held: let go, still waiting for a frame
  await page.keyboard.press('.');
  await step(2);                                  // frame 4 with A, then held
  await page.keyboard.press('.');
  await step(2);                                  // frame 5 without it
  await page.keyboard.press(' ');
  await step(2);                                  // frames 6, 7
  const link = await shareLink(page);
  assert.equal(link, `${env.server.url}index.html#seed=${kSeed}&frames=8&keys=4:A`);
  h.sameSurface(await h.canvasWords(page), h.referenceSurface(['--link', link]), 'the step with A');
  await h.closePage(page);
});

test('Escape while paused stops the toy', async () => {
  const {page, step} = await liveToy();
  await step(2);
  await page.keyboard.press(' ');
  await step(2);
  await page.keyboard.press('Escape');
  await step();
  await page.waitForSelector('#stopped', {state: 'visible'});
  assert.equal(await page.evaluate(() => window.testFrames.pending()), 0, 'the toy still asks for frames');
  await h.closePage(page);
});

// Takes the download that `act` starts; returns its name and its pixels.
async function download(page, act) {
  const [file] = await Promise.all([page.waitForEvent('download'), act()]);
  const saved = path.join(folder, `${process.pid}-${Date.now()}-${file.suggestedFilename()}`);
  await file.saveAs(saved);
  return {name: file.suggestedFilename(), picture: h.decodePng(fs.readFileSync(saved))};
}

// tarnel-render's PNG for a link, decoded.
function renderedPng(link) {
  const file = path.join(folder, `render-${process.pid}-${Date.now()}.png`);
  execFileSync(process.env.TARNEL_RENDER, ['--link', link, '--png', file]);
  return h.decodePng(fs.readFileSync(file));
}

test('Save and Ctrl+S download the picture on screen, the PNG tarnel-render writes for the Share link', async () => {
  const {page, step} = await liveToy();
  await step(4);
  await page.keyboard.down('c');
  await step(3);
  await page.keyboard.up('c');
  await step(10);                                 // 18 frames in all
  await page.keyboard.press(' ');
  await step(2);
  const link = await shareLink(page);
  assert.equal(framesOf(link), 18);
  const want = renderedPng(link);
  assert.deepEqual([want.width, want.height], [256, 256]);

  const byButton = await download(page, () => page.click('#save'));
  assert.equal(byButton.name, `tarnel-seed${kSeed}-frame18.png`);
  assert.deepEqual([byButton.picture.width, byButton.picture.height], [256, 256]);
  h.sameSurface(byButton.picture.words, want.words, 'Save against tarnel-render --png');
  h.sameSurface(byButton.picture.words, await h.canvasWords(page), 'Save against the canvas');

  // Ctrl+S saves the same, and the browser does not get it.
  await page.evaluate(() => {
    window.addEventListener('keydown', (e) => {
      window.saveKeyTaken = e.defaultPrevented;
    });
  });
  const byKeys = await download(page, () => page.keyboard.press('Control+s'));
  assert.equal(byKeys.name, `tarnel-seed${kSeed}-frame18.png`);
  h.sameSurface(byKeys.picture.words, want.words, 'Ctrl+S against tarnel-render --png');
  assert.equal(await page.evaluate(() => window.saveKeyTaken), true, 'Ctrl+S went on to the browser');
  // S with Ctrl is not the preset: resumed, the frames run without it.
  await page.keyboard.press(' ');
  await step(2);
  assert.equal(await shareLink(page), `${env.server.url}index.html#seed=${kSeed}&frames=20&keys=5-7:C`);
  await h.closePage(page);
});

test('a replay saves the picture of the frame it shows', async () => {
  const page = await h.openPage(env, '#seed=3&frames=40&keys=10-19:E');
  await h.replayDone(page);
  const saved = await download(page, () => page.keyboard.press('Control+s'));
  assert.equal(saved.name, 'tarnel-seed3-frame40.png');
  h.sameSurface(saved.picture.words, renderedPng('#seed=3&frames=40&keys=10-19:E').words, 'the replay saved');
  await h.closePage(page);
});

// The page's clock in the test's hands too: performance.now() reads
// window.testClock.now, which the test moves on between frames.
function controlledClock() {
  window.testClock = {now: 1000};
  performance.now = () => window.testClock.now;
}

test('the frame-rate readout: on and off by I and by its button, a second\'s mean', async () => {
  const {page, step} = await liveToy({}, [controlledClock]);
  const readout = () => page.textContent('#readout');
  // Frames 1000 / 60 ms apart for two seconds, then alternately 10 and
  // 23.33 ms apart: 100 and 43 frames a second one by one, 60 on the mean.
  const frames = async (intervals) => {
    for (const ms of intervals) {
      await page.evaluate((d) => {
        window.testClock.now += d;
        window.testFrames.step();
      }, ms);
    }
  };
  await frames(new Array(120).fill(1000 / 60));
  assert.equal(await readout(), 'fps', 'the readout is on before it is asked for');
  await page.keyboard.press('i');
  assert.equal(await readout(), '60.0 fps');
  await frames(new Array(60).fill(0).map((_, i) => (i % 2 ? 70 / 3 : 10)));
  await page.waitForFunction(() => /^(59\.\d|60\.\d) fps$/.test(document.getElementById('readout').textContent),
                             null, {polling: 50, timeout: 5000});
  // The title keeps the shell's caption: the latest frame's rate alone
  // (about 100 or 43; the clock counts whole microseconds).
  await page.waitForFunction(() => {
    const m = /^Tarnel \[(\d+\.\d{3}) fps\]$/.exec(document.title);
    return m && Math.abs(Number(m[1]) - 60) > 15;
  }, null, {polling: 50, timeout: 5000});
  await page.keyboard.press(' ');
  assert.equal(await readout(), 'paused');
  await page.keyboard.press(' ');
  await page.click('#readout');
  assert.equal(await readout(), 'fps');
  assert.equal(await page.getAttribute('#readout', 'aria-pressed'), 'false');
  await page.click('#readout');
  assert.match(await readout(), /^\d+\.\d fps$/);
  await page.keyboard.press('I');
  assert.equal(await readout(), 'fps');
  // None of it reached the toy's keys.
  assert.equal(await shareLink(page), `${env.server.url}index.html#seed=${kSeed}&frames=181`);
  await h.closePage(page);
});

test('a clicked button keeps no focus: Space and Enter after it are the page\'s, not the button\'s', async () => {
  const {page} = await liveToy();
  await page.click('#pause');
  await page.keyboard.press(' ');
  assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false', 'Space pressed Pause as well');
  await page.click('#readout');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
  assert.equal(await page.getAttribute('#readout', 'aria-pressed'), 'true', 'Enter pressed the readout');
  assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
  await h.closePage(page);
});
