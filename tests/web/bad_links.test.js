// Bad replay links: each gives a visible message in tarnel-render's words, and
// nothing runs (no frame drawn, the title left alone).
'use strict';

const assert = require('node:assert/strict');
const {after, before, test} = require('node:test');
const h = require('./harness.js');

// [query, tarnel-render arguments meaning the same] : the page must say what
// tarnel-render says about them.
const likeRender = [
  ['?seed=abc', ['--seed=abc']],
  ['?seed=-1', ['--seed=-1']],
  ['?seed=4294967296', ['--seed=4294967296']],
  ['?seed=%201', ['--seed= 1']],
  ['?seed=', ['--seed=']],
  ['?seed', ['--seed=']],
  ['?seed=1&seed=1', ['--seed=1', '--seed=1']],
  ['?frames=1e3', ['--frames=1e3']],
  ['?frames=99999999999999999999', ['--frames=99999999999999999999']],
  ['?keys=', ['--keys=']],
  ['?keys=9-5:A', ['--keys=9-5:A']],
  ['?keys=5-:A', ['--keys=5-:A']],
  ['?keys=0:a', ['--keys=0:a']],
  ['?keys=0:A,', ['--keys=0:A,']],
  ['?keys=A:0', ['--keys=A:0']],
  ['?keys=0:', ['--keys=0:']],
  ['?keys=0:%0A', ['--keys=0:\n']],
  ['?keys=0:A;1:B', ['--keys=0:A;1:B']],
  ['?keys=99999999999999999999:A&frames=5', ['--keys=99999999999999999999:A', '--frames=5']],
  // Markup in a link is shown as text, never made into elements.
  ['?keys=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E', ['--keys=<img src=x onerror=alert(1)>']],
];

// The same in the fragment, and values no command line can hold (a NUL
// byte): the page must say what tarnel-render --link says about the link.
const likeRenderLink = [
  '#seed=abc',
  '#seed=1&frames=2&seed=1',
  '?seed=1#seed=1',
  '#keys=0:A,',
  '#keys=0-4294967296:A',
  '?frames=5%00000',
  '#seed=1%00xyz',
  '#keys=0:P%00,1:Q',
  '#frames=2%00',
  '#seed%00=1',
  '#surface=out.bin',
  // A fragment of only separators, and strokes out of range.
  '#&&&',
  '?seed=1#&',
  '#keys=0:p4.1.1.Z256',
  '#keys=5-9:p4.1.1',
  '?fbclid=IwAR0x#keys=0:p0.1.1',
  '#frames=2&keys=0:p1.0.0.zY1024',
];

// Parameters that are not options of a run, in the fragment, which is ours
// alone (in the query they are passed over: chat apps add their own).
const notOptions = [
  ['#surface=out.bin', "unknown parameter 'surface' (a link takes seed, frames, keys, params, map and grid)"],
  ['#seed=1&png=x.png', "unknown parameter 'png' (a link takes seed, frames, keys, params, map and grid)"],
  ['#help', "unknown parameter 'help' (a link takes seed, frames, keys, params, map and grid)"],
  ['#Seed=1', "unknown parameter 'Seed' (a link takes seed, frames, keys, params, map and grid)"],
  ['#%0Aseed=1', "unknown parameter '\\x0aseed' (a link takes seed, frames, keys, params, map and grid)"],
  ['#' + 'x'.repeat(50) + '=1', `unknown parameter '${'x'.repeat(40)}...' (a link takes seed, frames, keys, params, map and grid)`],
  ['?seed=1#fbclid=IwAR0x', "unknown parameter 'fbclid' (a link takes seed, frames, keys, params, map and grid)"],
];

let env;
let page;  // one page, sent to each link in turn
before(async () => {
  env = await h.start();
  page = await h.openPage(env, '');
});
after(async () => {
  await h.closePage(page);
  await env.close();
});

async function checkRejected(query, expected) {
  await page.goto('about:blank');  // a new fragment alone would not load the page again
  await page.goto(env.server.url + 'index.html' + query);
  await page.waitForSelector('#message', {state: 'visible'});
  assert.equal(await page.textContent('#message'), expected);
  assert.equal(await page.evaluate(() => document.getElementById('message').children.length), 0,
               'the message holds elements');
  // Nothing ran: the page's own title, a canvas never drawn on, no end of a run.
  assert.equal(await page.title(), 'Tarnel');
  assert.ok((await h.canvasWords(page)).every((w) => w === 0), 'something was drawn');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.replay), undefined);
  assert.deepEqual(page.errors, []);
}

test('bad values get tarnel-render\'s message and no run', async (t) => {
  for (const [query, args] of likeRender) {
    await t.test(query, async () => {
      const expected = h.renderComplaint(args);
      assert.notEqual(expected, '', `tarnel-render accepts ${args}`);
      await checkRejected(query, expected);
    });
  }
});

test('bad links get tarnel-render --link\'s message, NUL bytes and the fragment included', async (t) => {
  for (const link of likeRenderLink) {
    await t.test(link, async () => {
      const expected = h.renderComplaint(['--link', link]);
      assert.notEqual(expected, '', `tarnel-render accepts --link ${link}`);
      await checkRejected(link, expected);
    });
  }
});

test('parameters that are not options of a run are refused', async (t) => {
  for (const [query, expected] of notOptions) {
    await t.test(query, () => checkRejected(query, expected));
  }
});

test('parameters that are not ours in the query are passed over: the plain address runs the toy', async (t) => {
  for (const query of ['?fbclid=IwAR0x_Yz-9', '?utm_source=chat&utm_medium=social', '?&&&']) {
    await t.test(query, async () => {
      await page.goto('about:blank');
      await page.goto(env.server.url + 'index.html' + query);
      await page.waitForFunction(() => /fps/.test(document.title));
      assert.equal(await page.isVisible('#message'), false);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.replay), undefined);
      assert.ok(await page.isVisible('#share-button'), 'no Share on the live toy');
      assert.notEqual(h.renderComplaint(['--link', query]), '', 'tarnel-render takes a link that names no run');
      assert.deepEqual(page.errors, []);
    });
  }
});

// Where a box of the page lies against the viewport, and whether its text
// runs past the box's own edge.
async function boxFits(page, selector) {
  return page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: innerWidth, height: innerHeight,
            overflows: e.scrollWidth > e.clientWidth};
  });
}

test('a long message wraps and stays inside a phone\'s screen', async (t) => {
  const phone = {width: 390, height: 844, device: {hasTouch: true, isMobile: true, deviceScaleFactor: 3}};
  // Unbroken quotes in the message: control bytes are shown as \xNN.
  for (const link of ['#keys=0:' + '%01'.repeat(1330), '#seed=' + '%7F'.repeat(1330) + '&frames=3']) {
    await t.test(`${link.slice(0, 20)}... (${link.length} characters)`, async () => {
      const small = await h.openPage(env, link, phone);
      await small.waitForSelector('#message', {state: 'visible'});
      assert.equal(await small.textContent('#message'), h.renderComplaint(['--link', link]));
      const box = await boxFits(small, '#message');
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= box.width && box.bottom <= box.height,
                `the message runs off the screen: ${JSON.stringify(box)}`);
      assert.equal(box.overflows, false, 'the message runs past its own box');
      await h.closePage(small);
    });
  }
});
