// The page around the module: picks the SIMD module or the plain one, passes
// the query on, gathers keys, and handles what belongs to the page rather
// than to the toy (full screen, the help line, messages).
(function () {
  'use strict';

  const root = document.documentElement;
  const canvas = document.getElementById('tarnel');
  const help = document.getElementById('help');
  const stopped = document.getElementById('stopped');
  const message = document.getElementById('message');

  // Each query parameter becomes one argument "--name=value" of the program,
  // which decides what they mean: none is the toy, any is a replay link.
  const args = [];
  for (const [name, value] of new URLSearchParams(location.search)) {
    args.push('--' + name + '=' + value);
  }
  const replay = args.length > 0;

  function showMessage(text) {
    message.textContent = text;  // text, never markup: it may quote the link
    message.hidden = false;
    help.hidden = true;
  }

  // A tiny module with one function returning a SIMD value (i32.const 0,
  // i8x16.splat, i8x16.popcnt): it validates exactly where WebAssembly SIMD
  // is available.
  const simdProbe = new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15,
    253, 98, 11]);
  const simd = WebAssembly.validate(simdProbe);
  root.dataset.kernels = simd ? 'simd128' : 'plain';

  // Key events for the program, oldest first: the virtual-key code in the
  // low byte, 0x100 while down, 0x200 with Alt. The program takes them once
  // per frame; a replay takes none.
  const keyQueue = [];
  const held = new Set();
  let running = !replay;
  // Far more than a frame's worth of input; past it, input is dropped, as
  // the layer's own queue does. A tab in the background gets no frames.
  const kMaxQueuedKeys = 1024;

  function virtualKey(e) {
    if (/^[a-z]$/i.test(e.key)) return e.key.toUpperCase().charCodeAt(0);
    let m = /^Key([A-Z])$/.exec(e.code);  // letters of other scripts: the key's place
    if (m) return m[1].charCodeAt(0);
    m = /^Digit([0-9])$/.exec(e.code);
    if (m) return 0x30 + Number(m[1]);
    m = /^F([1-9]|1[0-2])$/.exec(e.key);
    if (m) return 0x6F + Number(m[1]);
    const named = {
      Escape: 0x1B, Enter: 0x0D, Backspace: 0x08, Tab: 0x09, ' ': 0x20, ArrowLeft: 0x25,
      ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Shift: 0x10, Control: 0x11, Alt: 0x12,
    };
    return named[e.key] || 0;
  }

  function queueKey(vk, down, alt) {
    if (!running || vk === 0 || keyQueue.length >= kMaxQueuedKeys) return;
    if (down) held.add(vk); else held.delete(vk);
    keyQueue.push(vk | (down ? 0x100 : 0) | (alt ? 0x200 : 0));
  }

  function goFullScreen() {
    if (!document.fullscreenElement && root.requestFullscreen) {
      root.requestFullscreen().catch(() => {});  // refused: the page stays as it is
    }
  }

  function hideHelp() {
    help.classList.add('gone');
  }

  addEventListener('keydown', (e) => {
    hideHelp();
    if (e.key === 'Enter' && !e.repeat) goFullScreen();
    queueKey(virtualKey(e), true, e.altKey);
  });
  addEventListener('keyup', (e) => queueKey(virtualKey(e), false, e.altKey));
  // Keys released while the page had no focus would otherwise stay down.
  addEventListener('blur', () => {
    for (const vk of Array.from(held)) queueKey(vk, false, false);
  });
  canvas.addEventListener('click', () => {
    hideHelp();
    goFullScreen();
  });

  if (!replay) {
    help.hidden = false;
    setTimeout(hideHelp, 6000);
  }

  const script = document.createElement('script');
  script.src = simd ? 'tarnel-simd.js' : 'tarnel.js';
  script.onerror = () => showMessage('The page could not load ' + script.src + '.');
  script.onload = () => {
    createTarnel({
      arguments: args,
      canvas: canvas,
      tarnelKeys: keyQueue,
      tarnelShowMessage: showMessage,
      tarnelStopped: () => {
        running = false;
        keyQueue.length = 0;
        canvas.style.cursor = '';  // the toy hid it over its window, which is gone
        help.hidden = true;
        stopped.hidden = false;
      },
      tarnelReplayDone: (frameMilliseconds, bestSliceFrameMilliseconds) => {
        root.dataset.frameMs = String(frameMilliseconds);
        root.dataset.bestSliceFrameMs = String(bestSliceFrameMilliseconds);
        root.dataset.replay = 'done';
      },
      onAbort: (what) => showMessage('The page stopped on an error: ' + what),
    });
  };
  document.head.appendChild(script);
})();
