// The keys the toy gets: a queue of key events that the module takes once
// per frame (platform/platform_web.*), as SDL's queue is on the desktop. A
// replay takes none, nor does a toy that has stopped.
import {page} from './state.js';

// Oldest first: the virtual-key code in the low byte, then the flags of
// platform/platform_web.h.
export const keyQueue = [];
const kDown = 0x100;
const kAlt = 0x200;
// Held at least until a frame has run with it, however soon it is let go.
const kForAFrame = 0x400;
// Far more than a frame's worth of input; past it, input is dropped, as
// the layer's own queue does. A tab in the background gets no frames.
const kMaxQueuedKeys = 1024;
const held = new Set();

// The Windows virtual-key code of a key event, 0 for none the toy knows.
export function virtualKey(e) {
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

export function queueKey(vk, down, alt = false, forAFrame = false) {
  if (page.mode === 'replay' || !page.running || vk === 0 || keyQueue.length >= kMaxQueuedKeys) return;
  if (down) held.add(vk); else held.delete(vk);
  keyQueue.push(vk | (down ? kDown : 0) | (alt ? kAlt : 0) | (forAFrame ? kForAFrame : 0));
}

// A letter the toy polls, by its key or its button: pressed, it counts for
// the next frame that runs however short the press (a tap while paused is
// taken by the step); let go, it is released once a frame has seen it.
export function pressLetter(vk) {
  if (!held.has(vk)) queueKey(vk, true, false, true);
}
export function releaseLetter(vk) {
  if (held.has(vk)) queueKey(vk, false);
}

// Escape, as the toy's own way to stop.
export function stopToy() {
  queueKey(0x1B, true);
  queueKey(0x1B, false);
}

// Keys let go while the page had no focus would otherwise stay down.
export function releaseAll() {
  for (const vk of Array.from(held)) queueKey(vk, false);
}

export function dropKeys() {
  keyQueue.length = 0;
}
