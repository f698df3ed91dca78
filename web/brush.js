// The brush: painting on the live toy with the pointer, the brush's radius
// (the wheel, the bar's - and +) and Erase.
//
// The primary button of a mouse, a pen or one finger paints; the secondary
// button, a pen's eraser and any of them while Erase is on erase. Every
// sample of the pointer goes to the module as the cell under it (the
// inverse of the layout, described in layout.js), clamped to the picture's
// edge once a drag leaves it; the module records them and the next frame
// paints them, as a replay of the Share link does. A click or a tap is a
// stroke of one point: a dot.
import {page, painting, changed} from './state.js';
import {picture} from './layout.js';
import {hideHelp} from './help.js';

const canvas = document.getElementById('tarnel');
const ring = document.getElementById('brush-ring');

// The radius starts at 8 cells: a dot of 8 starts a pattern under 12 of the
// 17 presets on its own (docs/web.md), where a smaller one mostly dies out;
// on a phone, 4 device pixels to the cell, its 17 cells across are about
// 3.5 mm, narrower than a fingertip, so a stroke follows the finger's
// middle; on a desktop's 1024 device pixels, 68 pixels, a brush a mouse
// aims easily.
const kDefaultRadius = 8;
// The radii the wheel and the bar's - and + step through, from the module's
// least to its most: every one up to 8, then steps of a quarter of the
// power of two at or below the radius (10, 12, 14, 16, 20, ...).
let radii = [kDefaultRadius];
export let radius = kDefaultRadius;
export let eraseOn = false;
let stroke = null;  // the stroke drawn: {pointer, mode, radius, x, y}, one at a time

export function setRadiusLimits({min, max}) {
  radii = [];
  for (let r = min; r <= max; r += r < 8 ? 1 : 2 ** (Math.floor(Math.log2(r)) - 2)) radii.push(r);
  if (radii.at(-1) !== max) radii.push(max);
  radius = Math.min(max, Math.max(min, kDefaultRadius));
}

function cellOf(value) {
  return Math.min(255, Math.max(0, value));
}

// The cell under a pointer at (clientX, clientY), held to the picture.
function cellUnder(clientX, clientY) {
  const dpr = devicePixelRatio;
  const px = Math.floor(clientX * dpr + 1 / 256);
  const py = Math.floor(clientY * dpr + 1 / 256);
  return [cellOf(Math.floor((px - picture.left) / picture.block)),
          cellOf(Math.floor((py - picture.top) / picture.block))];
}

canvas.addEventListener('pointerdown', (e) => {
  if (!painting()) return;
  e.preventDefault();  // no text selection, no focus, no emulated mouse
  hideHelp();
  // 0 the primary button, the pen's tip or a finger; 2 the secondary
  // button; 5 the pen's eraser. A second finger draws nothing.
  if (stroke !== null || ![0, 2, 5].includes(e.button)) return;
  canvas.setPointerCapture(e.pointerId);
  const [x, y] = cellUnder(e.clientX, e.clientY);
  stroke = {pointer: e.pointerId, mode: eraseOn || e.button !== 0 ? 1 : 0, radius, x, y};
  page.module._tarnelPaintBegin(stroke.mode, radius, x, y);
});
canvas.addEventListener('pointermove', (e) => {
  if (stroke === null || e.pointerId !== stroke.pointer) return;
  takeRadius();
  // Every sample since the last event, where the browser keeps them.
  const samples = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
  for (const s of samples.length > 0 ? samples : [e]) {
    [stroke.x, stroke.y] = cellUnder(s.clientX, s.clientY);
    page.module._tarnelPaintTo(stroke.x, stroke.y);
  }
});
function endStroke(e) {
  if (stroke === null || e.pointerId !== stroke.pointer) return;
  stroke = null;
  if (page.running) page.module._tarnelPaintEnd();
}
canvas.addEventListener('pointerup', endStroke);
canvas.addEventListener('pointercancel', endStroke);
canvas.addEventListener('lostpointercapture', endStroke);
// The secondary button erases; its menu would open over the picture.
canvas.addEventListener('contextmenu', (e) => {
  if (page.mode === 'live') e.preventDefault();
});

// The brush's size as a ring on the picture for a moment after it changes,
// around the cell under the pointer (the wheel) or in the middle (the bar).
let ringTimer = 0;
function showRing(clientX, clientY) {
  const dpr = devicePixelRatio;
  const [x, y] = clientX === undefined ? [128, 128] : cellUnder(clientX, clientY);
  // The cells painted around a point span 2R + 1 cells.
  const side = (2 * radius + 1) * picture.block / dpr;
  ring.style.width = ring.style.height = side + 'px';
  ring.style.left = (picture.left + (x + 0.5) * picture.block) / dpr - side / 2 + 'px';
  ring.style.top = (picture.top + (y + 0.5) * picture.block) / dpr - side / 2 + 'px';
  ring.hidden = false;
  clearTimeout(ringTimer);
  ringTimer = setTimeout(() => {
    ring.hidden = true;
  }, 800);
}

// One stop of the ladder up (+1) or down (-1) from the radius in force.
export function stepRadius(direction, clientX, clientY) {
  const next = direction > 0 ? radii.find((r) => r > radius) : radii.findLast((r) => r < radius);
  if (next !== undefined) radius = next;
  showRing(clientX, clientY);
  changed();
}

// A stroke has one radius, in a link too. So one under way when the radius
// changes ends where the pointer is, and a new one goes on from there at
// the new radius: before the pointer's next sample, or before the next
// frame runs if that comes first (a still pointer paints every frame), so
// that what paints is what the ring shows. Several stops between two of
// those make one new stroke.
export function takeRadius() {
  if (stroke === null || stroke.radius === radius || !painting()) return;
  page.module._tarnelPaintEnd();
  page.module._tarnelPaintBegin(stroke.mode, radius, stroke.x, stroke.y);
  stroke.radius = radius;
}

// A wheel's notch is one stop, up for larger, whatever the browser counts
// it as (53 to 120 pixels); a touchpad's small deltas add up to one.
const kWheelStop = 50;  // pixels of scrolling
let wheelTravel = 0;
canvas.addEventListener('wheel', (e) => {
  if (!painting()) return;
  e.preventDefault();  // no zoom with Ctrl, no scroll
  const pixels = e.deltaY * (e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1);
  if (Math.sign(pixels) !== Math.sign(wheelTravel)) wheelTravel = 0;
  wheelTravel += pixels;
  if (Math.abs(wheelTravel) >= kWheelStop) {
    stepRadius(wheelTravel < 0 ? 1 : -1, e.clientX, e.clientY);
    wheelTravel = 0;
  }
}, {passive: false});

export function toggleErase() {
  eraseOn = !eraseOn;
}

// The toy has stopped: a stroke under way ends with it, unrecorded.
export function toyGone() {
  stroke = null;
}
