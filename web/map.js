// The Map view: what each (F, k) does under the du and dv in force, run
// live by the module (the map functions of web/main.cpp over
// effect/map_step.h) on a grid whose F grows to the right and k upward,
// drawn with its axes, the presets' letters and the reaction in force. A
// click or a tap picks the F and k of the cell under it for the toy; the
// wheel, two fingers or a dragged rectangle zoom, and the map runs again,
// from fresh noise, for the new range. A map link's replay shows here too.
//
// The view takes the room the bar leaves, the toy's picture hidden under it;
// the toy runs on meanwhile (or stays paused), so that a pick shows at once
// when the view closes. The map runs in slices between the toy's frames: at
// most kSliceMilliseconds of steps each animation frame, and at most half of
// the time between animation frames (a display of 120 Hz or more), up to
// kLastStep steps; then it holds.
import {page, changed, onChange} from './state.js';
import {hideHelp} from './help.js';
import {onActivate} from './activate.js';

const view = document.getElementById('map-view');
const canvas = document.getElementById('map');
const head = view.querySelector('.head');
const status = view.querySelector('.status');
const legend = view.querySelector('.legend');
const toy = document.getElementById('tarnel');
const ring = document.getElementById('brush-ring');

const kSide = 256;
const kSliceMilliseconds = 8;
const kLastStep = 10000;
// F 0 to 0.05, k 0.03 to 0.07: every preset's letter lies wholly inside
// (F 0.01 to 0.025, k 0.033 to 0.061), around the band where patterns live
// under the presets' du and dv. Zooming goes in to a 1/1024 of its width
// each way and out to the whole of 0..1.
export const kDefaultRange = [0, 0.05, 0.03, 0.07].map(Math.fround);
const kNarrowest = 1 / 1024;
// A drag shorter than this (CSS pixels) is a click: a pick.
const kDragPixels = 6;

export let mapOpen = false;
let live = true;              // the live page's map, not a replay's
let range = kDefaultRange;    // [F0, F1, K0, K1] the axes show
let shownRange = range;       // the range of the picture in `cells`
let settling = 0;             // a timer: the wheel's zoom waits to run
let zooming = false;          // the range shown is not yet the map's
let running = false;          // the map is started for shownRange
let diffusion = [-1, -1];     // du, dv the map runs with
let steps = 0;                // steps of the map drawn
let frame = 0;                // animation frame asked for
let lastTick = -1;            // when the latest one came
let cellsStale = true;        // the module's picture is newer than `cells`
let dirty = true;             // the canvas is to be drawn again
let pick = null;              // {feed, kill, frames}: picked, not yet run
let hover = null;             // [feed, kill] under the mouse
let gesture = null;
const pointers = new Map();   // pointer id -> {x, y} in client pixels

const cells = document.createElement('canvas');
let cellImage = null;
let geometry = null;          // places in the canvas's device pixels

const module = () => page.module;
const mapRange = () => [0, 1, 2, 3].map((i) => module()._tarnelMapValue(i));

// The presets as the module has them: {letter, du, dv, feed, kill}.
let presets = null;
function presetValues() {
  if (presets === null) {
    presets = Array.from(page.limits.presets, (letter) => {
      const v = [0, 1, 2, 3].map((i) => module()._tarnelPresetValue(letter.charCodeAt(0), i));
      return {letter, du: v[0], dv: v[1], feed: v[2], kill: v[3]};
    });
  }
  return presets;
}

// The shortest decimal that reads back to a float value, as links write it.
function decimal(value) {
  return module().UTF8ToString(module()._tarnelReactionText(value));
}

// --- Running -------------------------------------------------------------

function inForce() {
  return [0, 1, 2, 3].map((i) => module()._tarnelReactionValue(i));
}

function startMap() {
  const [du, dv] = inForce();
  if (module()._tarnelMapStart(kSide, ...range, du, dv) !== 1) return;
  diffusion = [du, dv];
  shownRange = range;
  running = true;
  steps = 0;
  cellsStale = true;
}

function tick() {
  frame = 0;
  if (!mapOpen) return;
  if (live && page.running) {
    const [du, dv] = inForce();
    if (du !== diffusion[0] || dv !== diffusion[1]) startMap();
    if (running && !zooming) {
      const now = performance.now();
      const slice = lastTick < 0 ? kSliceMilliseconds / 2 : Math.min(kSliceMilliseconds, (now - lastTick) / 2);
      lastTick = now;
      const done = module()._tarnelMapRun(slice, kLastStep);
      if (done !== steps) {
        steps = done;
        cellsStale = true;
      }
    }
    if (pick !== null && module()._tarnelLiveFrames() !== pick.frames) {
      pick = null;
      dirty = true;
    }
  }
  draw();
  if (live) frame = requestAnimationFrame(tick);
}

function wake() {
  dirty = true;
  if (mapOpen && frame === 0) frame = requestAnimationFrame(tick);
}

// --- Opening and closing --------------------------------------------------

function show(on) {
  mapOpen = on;
  view.hidden = !on;
  toy.style.visibility = on ? 'hidden' : '';
  if (on) ring.hidden = true;
  module()._tarnelMapShown(on ? 1 : 0);
  changed();
}

export function toggleMap() {
  if (mapOpen) closeMap();
  else openMap();
}

export function openMap() {
  if (mapOpen || page.mode !== 'live' || !page.running) return;
  live = true;
  view.classList.remove('replay');
  show(true);
  if (!running) startMap();
  measure();
  wake();
}

export function closeMap() {
  if (!mapOpen) return;
  lastTick = -1;
  endGesture();
  // A zoom under way (two fingers still down, a wheel not yet rested) runs.
  if (zooming) settle();
  show(false);
}

// The toy has stopped: the map, which picks for it, goes with it.
onChange(() => {
  if (mapOpen && live && !page.running) closeMap();
});

// A map link's replay: the module has started its map (page.js asks on
// every replay). The view shows it as it runs; it takes no pick nor zoom.
export function mapReplayStarted() {
  if (module()._tarnelMapSide() === 0) return false;
  live = false;
  range = shownRange = mapRange();
  diffusion = [module()._tarnelMapValue(4), module()._tarnelMapValue(5)];
  running = true;
  view.classList.add('replay');
  show(true);
  measure();
  return true;
}

// A replay's slice has drawn the map anew.
export function mapShown() {
  if (!mapOpen) return;
  steps = module()._tarnelMapSteps();
  cellsStale = true;
  draw();
}

// --- Geometry --------------------------------------------------------------

// Ticks at 1, 2 or 5 times a power of ten, about `count` across [lo, hi].
function ticks(lo, hi, count) {
  const rough = (hi - lo) / Math.max(1, count);
  const power = 10 ** Math.floor(Math.log10(rough));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough) || 10 * power;
  const places = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  const list = [];
  for (let i = Math.ceil(lo / step - 1e-9); i * step <= hi + step * 1e-9; ++i) {
    list.push({value: i * step, text: (i * step).toFixed(places)});
  }
  return list;
}

function font(px) {
  return px + 'px system-ui, sans-serif';
}

// Where everything goes in the canvas, in its device pixels: the square of
// the map, its labels' room, and the head and the legend left clear, either
// above and below the square or in a column beside it, whichever leaves the
// larger square. The square is a whole number of device pixels, and a whole
// number per cell where that costs at most a tenth of it.
function measure() {
  if (!mapOpen) return;
  const dpr = devicePixelRatio;
  const box = canvas.getBoundingClientRect();
  // The size the browser gives in device pixels, unless it disagrees with
  // the CSS size times the density (device emulation may report the
  // screen's own scale).
  const fits = (device, css) => device > 0 && Math.abs(device - css * dpr) <= 1;
  const width = Math.max(1, deviceSize !== null && fits(deviceSize[0], box.width) ? deviceSize[0] : Math.round(box.width * dpr));
  const height = Math.max(1, deviceSize !== null && fits(deviceSize[1], box.height) ? deviceSize[1] : Math.round(box.height * dpr));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const ctx = canvas.getContext('2d');
  const text = Math.max(9, Math.round(11 * dpr));
  ctx.font = font(text);
  const tick = Math.round(4 * dpr);
  const gap = Math.round(3 * dpr);
  const labelWidth = (list) => Math.ceil(Math.max(...list.map((t) => ctx.measureText(t.text).width)));

  let best = null;
  for (const side of [false, true]) {
    view.classList.toggle('side', side);
    legend.style.top = '';
    if (side) legend.style.top = head.getBoundingClientRect().bottom - box.top + 'px';
    const h = head.getBoundingClientRect();
    const l = legend.getBoundingClientRect();
    const free = side ? {left: 0, top: 0, right: Math.floor((Math.min(h.left, l.left) - box.left) * dpr), bottom: height}
                      : {left: 0, top: Math.ceil((h.bottom - box.top) * dpr), right: width,
                         bottom: Math.floor((l.top - box.top) * dpr)};
    // The labels of a square of about this size, then of the square they
    // leave.
    let square = Math.min(free.right - free.left, free.bottom - free.top);
    let left = 0;
    let right = 0;
    let top = 0;
    let bottom = 0;
    for (let pass = 0; pass < 2; ++pass) {
      left = Math.max(labelWidth(ticks(range[2], range[3], square / (3 * text))), ctx.measureText('k').width) +
             tick + 2 * gap;
      const fLabels = ticks(range[0], range[1], square / (labelWidth([{text: '0.0000'}]) * 2));
      right = Math.ceil(labelWidth(fLabels.slice(-1)) / 2 + 2 * gap + ctx.measureText('F').width + gap);
      top = text + 2 * gap;
      bottom = tick + gap + Math.round(text * 1.3);
      square = Math.min(free.right - free.left - left - right, free.bottom - free.top - top - bottom);
    }
    const whole = kSide * Math.floor(square / kSide);
    square = Math.max(16, whole > 0 && whole >= 0.9 * square ? whole : square);
    if (best === null || square > best.side) {
      best = {
        arrangement: side, side: square, text, tick, gap, dpr,
        left: free.left + left + Math.max(0, Math.floor((free.right - free.left - left - right - square) / 2)),
        top: free.top + top + Math.max(0, Math.floor((free.bottom - free.top - top - bottom - square) / 2)),
      };
    }
  }
  view.classList.toggle('side', best.arrangement);
  legend.style.top = best.arrangement ? head.getBoundingClientRect().bottom - box.top + 'px' : '';
  geometry = best;
  dirty = true;
}

// The canvas's size in device pixels as the browser lays it out, where it
// says so (a size in CSS pixels times the density may round either way).
let deviceSize = null;
const resized = new ResizeObserver((entries) => {
  for (const e of entries) {
    if (e.target === canvas && e.devicePixelContentBoxSize) {
      deviceSize = [e.devicePixelContentBoxSize[0].inlineSize, e.devicePixelContentBoxSize[0].blockSize];
    }
  }
  measure();
  draw();
});
try {
  resized.observe(canvas, {box: 'device-pixel-content-box'});
} catch (e) {
  resized.observe(canvas);
}
resized.observe(head);
resized.observe(legend);

// The cell under a pointer's client place, or null off the map. The device
// pixel under it as the picture's is found (layout.js), then the cell whose
// block holds it.
function cellAt(clientX, clientY) {
  if (geometry === null) return null;
  const box = canvas.getBoundingClientRect();
  const dpr = devicePixelRatio;
  const px = Math.floor(clientX * dpr + 1 / 256) - Math.round(box.left * dpr);
  const py = Math.floor(clientY * dpr + 1 / 256) - Math.round(box.top * dpr);
  const g = geometry;
  if (px < g.left || py < g.top || px >= g.left + g.side || py >= g.top + g.side) return null;
  const side = module()._tarnelMapSide();
  // The cell the canvas samples for that pixel's centre.
  return [Math.min(side - 1, Math.floor((px - g.left + 0.5) * side / g.side)),
          Math.min(side - 1, Math.floor((py - g.top + 0.5) * side / g.side))];
}

// The (F, k) at a place of the canvas (device pixels), in `of`'s range.
function valueAt(x, y, of = range) {
  const g = geometry;
  return [of[0] + (x - g.left) / g.side * (of[1] - of[0]), of[3] - (y - g.top) / g.side * (of[3] - of[2])];
}

function canvasPoint(clientX, clientY) {
  const box = canvas.getBoundingClientRect();
  return [(clientX - box.left) * devicePixelRatio, (clientY - box.top) * devicePixelRatio];
}

// --- Drawing ----------------------------------------------------------------

function drawCells() {
  const side = module()._tarnelMapSide();
  if (!cellsStale || side === 0) return;
  cellsStale = false;
  if (cells.width !== side) {
    cells.width = cells.height = side;
    cellImage = null;
  }
  const heap = module().HEAPU8;
  const at = module()._tarnelMapPixels();
  if (cellImage === null || cellImage.data.buffer !== heap.buffer) {
    cellImage = new ImageData(new Uint8ClampedArray(heap.buffer, at, side * side * 4), side, side);
  }
  cells.getContext('2d').putImageData(cellImage, 0, 0);
  dirty = true;
}

function draw() {
  if (!mapOpen || geometry === null) return;
  drawCells();
  if (!dirty) return;
  dirty = false;
  const g = geometry;
  const ctx = canvas.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  const x = (F) => g.left + (F - range[0]) / (range[1] - range[0]) * g.side;
  const y = (k) => g.top + (range[3] - k) / (range[3] - range[2]) * g.side;

  // The picture, where its range lies in the range shown (the same but
  // while a zoom settles), cut to the square.
  ctx.save();
  ctx.beginPath();
  ctx.rect(g.left, g.top, g.side, g.side);
  ctx.clip();
  ctx.imageSmoothingEnabled = false;
  ctx.fillStyle = '#111';
  ctx.fillRect(g.left, g.top, g.side, g.side);
  if (cells.width > 0) {
    ctx.drawImage(cells, x(shownRange[0]), y(shownRange[3]), x(shownRange[1]) - x(shownRange[0]),
                  y(shownRange[2]) - y(shownRange[3]));
  }
  ctx.restore();
  ctx.strokeStyle = '#888';
  ctx.lineWidth = Math.max(1, Math.round(g.dpr));
  ctx.strokeRect(g.left - 0.5 * ctx.lineWidth, g.top - 0.5 * ctx.lineWidth, g.side + ctx.lineWidth,
                 g.side + ctx.lineWidth);

  // Axes: F along the foot, k up the left side.
  ctx.fillStyle = '#ccc';
  ctx.font = font(g.text);
  ctx.textBaseline = 'top';
  ctx.textAlign = 'center';
  const foot = g.top + g.side;
  const fTicks = ticks(range[0], range[1], g.side / (ctx.measureText('0.0000').width * 2));
  for (const t of fTicks) {
    const at = Math.round(x(t.value));
    ctx.fillRect(at - Math.floor(ctx.lineWidth / 2), foot, ctx.lineWidth, g.tick);
    ctx.fillText(t.text, at, foot + g.tick + g.gap);
  }
  ctx.textAlign = 'left';
  const lastLabel = fTicks.length > 0 ? ctx.measureText(fTicks[fTicks.length - 1].text).width / 2 : 0;
  ctx.fillText('F', Math.max(g.left + g.side + 2 * g.gap, Math.round(x(fTicks.at(-1)?.value ?? range[1])) + lastLabel + 2 * g.gap),
               foot + g.tick + g.gap);
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'right';
  for (const t of ticks(range[2], range[3], g.side / (3 * g.text))) {
    const at = Math.round(y(t.value));
    ctx.fillRect(g.left - g.tick, at - Math.floor(ctx.lineWidth / 2), g.tick, ctx.lineWidth);
    ctx.fillText(t.text, g.left - g.tick - g.gap, at);
  }
  ctx.textBaseline = 'bottom';
  ctx.fillText('k', g.left - g.tick - g.gap, g.top - g.gap);

  // The presets, those of other du and dv dimmed; then the reaction in
  // force, or the pick the next frame takes.
  ctx.save();
  ctx.beginPath();
  ctx.rect(g.left, g.top, g.side, g.side);
  ctx.clip();
  const r = Math.round(8 * g.dpr);
  ctx.font = 'bold ' + font(Math.round(11 * g.dpr));
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (const p of presetValues()) {
    const same = p.du === diffusion[0] && p.dv === diffusion[1];
    const px = x(p.feed);
    const py = y(p.kill);
    if (px < g.left - r || px > g.left + g.side + r || py < g.top - r || py > g.top + g.side + r) continue;
    ctx.beginPath();
    ctx.arc(px, py, r, 0, 2 * Math.PI);
    ctx.fillStyle = same ? 'rgba(0, 0, 0, 0.6)' : 'rgba(0, 0, 0, 0.3)';
    ctx.fill();
    ctx.setLineDash(same ? [] : [2 * g.dpr, 2 * g.dpr]);
    ctx.strokeStyle = same ? '#fff' : 'rgba(255, 255, 255, 0.5)';
    ctx.lineWidth = Math.max(1, g.dpr);
    ctx.stroke();
    ctx.fillStyle = same ? '#fff' : 'rgba(255, 255, 255, 0.55)';
    ctx.fillText(p.letter, px, py + 0.5 * g.dpr);
  }
  ctx.setLineDash([]);
  if (live) {
    const [, , feed, kill] = inForce();
    const at = pick !== null ? [pick.feed, pick.kill] : [feed, kill];
    crosshair(ctx, x(at[0]), y(at[1]), g.dpr, pick !== null ? '#ff4' : '#fff');
  }
  // A rectangle being dragged.
  if (gesture !== null && gesture.kind === 'band') {
    const [x0, y0] = canvasPoint(gesture.x0, gesture.y0);
    const [x1, y1] = canvasPoint(gesture.x, gesture.y);
    ctx.setLineDash([4 * g.dpr, 3 * g.dpr]);
    ctx.strokeStyle = '#fff';
    ctx.lineWidth = Math.max(1, g.dpr);
    ctx.strokeRect(Math.min(x0, x1), Math.min(y0, y1), Math.abs(x1 - x0), Math.abs(y1 - y0));
    ctx.setLineDash([]);
  }
  ctx.restore();
  showStatus();
}

function crosshair(ctx, cx, cy, dpr, colour) {
  const arm = 9 * dpr;
  const hole = 3 * dpr;
  for (const [width, style] of [[3 * dpr, 'rgba(0, 0, 0, 0.8)'], [1.2 * dpr, colour]]) {
    ctx.strokeStyle = style;
    ctx.lineWidth = width;
    ctx.beginPath();
    ctx.moveTo(cx - arm, cy);
    ctx.lineTo(cx - hole, cy);
    ctx.moveTo(cx + hole, cy);
    ctx.lineTo(cx + arm, cy);
    ctx.moveTo(cx, cy - arm);
    ctx.lineTo(cx, cy - hole);
    ctx.moveTo(cx, cy + hole);
    ctx.lineTo(cx, cy + arm);
    ctx.stroke();
  }
}

function showStatus() {
  let words;
  if (hover !== null) {
    words = 'F ' + decimal(hover[0]) + ', k ' + decimal(hover[1]);
  } else {
    words = zooming ? 'zooming' : 'step ' + steps + (live && steps >= kLastStep ? ', held' : '');
  }
  setText(status, words);
  const du = diffusion[0] >= 0 ? 'du ' + decimal(diffusion[0]) + ', dv ' + decimal(diffusion[1]) : '';
  setText(legend.querySelector('.diffusion'), du);
  if (live) {
    const [, , feed, kill] = inForce();
    setText(legend.querySelector('.force-text'), pick !== null
      ? 'next frame: F ' + decimal(pick.feed) + ', k ' + decimal(pick.kill)
      : 'in force: F ' + decimal(feed) + ', k ' + decimal(kill));
  }
  report();
}

function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// What the view shows, on the view itself, for tests and tools: the range
// of its axes, the steps drawn, whether a zoom waits to run, and the
// square's place in CSS pixels of the window (left, top, size).
function report() {
  view.dataset.range = range.join(',');
  view.dataset.steps = String(steps);
  view.dataset.zooming = String(zooming);
  if (geometry !== null) {
    const box = canvas.getBoundingClientRect();
    const dpr = devicePixelRatio;
    view.dataset.square = [box.left + geometry.left / dpr, box.top + geometry.top / dpr, geometry.side / dpr].join(',');
  }
}

// --- Picking and zooming ------------------------------------------------------

function pickAt(clientX, clientY) {
  const cell = cellAt(clientX, clientY);
  if (cell === null || !live || !page.running) return;
  const feed = module()._tarnelMapAxis(0, cell[0]);
  const kill = module()._tarnelMapAxis(1, cell[1]);
  // Mask F | k; the values are the cell's own floats.
  if (module()._tarnelReactionSet(4 | 8, 0, 0, feed, kill) === 1) {
    pick = {feed, kill, frames: module()._tarnelLiveFrames()};
    changed();
  }
  wake();
}

// A range held to 0..1, no narrower than kNarrowest of the default's each
// way, in floats with lo < hi.
function held(lo, hi, whole) {
  const width = Math.min(1, Math.max(hi - lo, whole * kNarrowest));
  const middle = (lo + hi) / 2;
  lo = Math.min(1 - width, Math.max(0, middle - width / 2));
  let a = Math.fround(lo);
  let b = Math.fround(Math.min(1, lo + width));
  if (!(a < b)) b = Math.fround(a + width);
  if (!(a < b)) a = Math.fround(b - width);
  return [a, b];
}

function setRange(F0, F1, K0, K1) {
  range = [...held(F0, F1, kDefaultRange[1] - kDefaultRange[0]), ...held(K0, K1, kDefaultRange[3] - kDefaultRange[2])];
  dirty = true;
  report();
}

// Zooms by `scale` (below 1 in) keeping the value at canvas point (x, y)
// where it is.
function zoomAbout(x, y, scale, of = range) {
  const [feed, kill] = valueAt(x, y, of);
  const u = (x - geometry.left) / geometry.side;
  const v = (y - geometry.top) / geometry.side;
  const w = (of[1] - of[0]) * scale;
  const h = (of[3] - of[2]) * scale;
  setRange(feed - u * w, feed + (1 - u) * w, kill - (1 - v) * h, kill + v * h);
}

// Runs the map for the range shown now.
function settle() {
  clearTimeout(settling);
  settling = 0;
  zooming = false;
  if (range.some((v, i) => v !== shownRange[i])) startMap();
  measure();
  report();
  wake();
}

export function zoomOut() {
  const c = geometry.side / 2;
  zoomAbout(geometry.left + c, geometry.top + c, 2);
  settle();
}

export function wholeMap() {
  range = kDefaultRange;
  settle();
}

function endGesture() {
  gesture = null;
  pointers.clear();
}

canvas.addEventListener('pointerdown', (e) => {
  if (!live || !page.running || geometry === null) return;
  e.preventDefault();
  hideHelp();
  if (e.button !== 0 && e.pointerType === 'mouse') return;
  canvas.setPointerCapture(e.pointerId);
  pointers.set(e.pointerId, {x: e.clientX, y: e.clientY});
  if (pointers.size === 1) {
    gesture = {kind: 'press', id: e.pointerId, x0: e.clientX, y0: e.clientY, x: e.clientX, y: e.clientY};
  } else if (pointers.size === 2) {
    const [a, b] = [...pointers.values()].map((p) => canvasPoint(p.x, p.y));
    gesture = {kind: 'pinch', from: range, distance: Math.hypot(a[0] - b[0], a[1] - b[1]),
               centre: [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2]};
  } else {
    gesture = {kind: 'done'};
  }
  wake();
});

canvas.addEventListener('pointermove', (e) => {
  if (live && e.pointerType === 'mouse') {
    const cell = cellAt(e.clientX, e.clientY);
    hover = cell === null ? null : [module()._tarnelMapAxis(0, cell[0]), module()._tarnelMapAxis(1, cell[1])];
    dirty = true;
  }
  if (!pointers.has(e.pointerId)) return;
  pointers.set(e.pointerId, {x: e.clientX, y: e.clientY});
  if (gesture === null) return;
  if (gesture.kind === 'press' || gesture.kind === 'band') {
    gesture.x = e.clientX;
    gesture.y = e.clientY;
    if (Math.hypot(gesture.x - gesture.x0, gesture.y - gesture.y0) >= kDragPixels) gesture.kind = 'band';
  } else if (gesture.kind === 'pinch' && pointers.size === 2) {
    const [a, b] = [...pointers.values()].map((p) => canvasPoint(p.x, p.y));
    const distance = Math.hypot(a[0] - b[0], a[1] - b[1]);
    if (distance > 0 && gesture.distance > 0) {
      // The value under the fingers' first middle goes where their middle
      // is now; the range shrinks as they spread.
      const [feed, kill] = valueAt(gesture.centre[0], gesture.centre[1], gesture.from);
      const scale = gesture.distance / distance;
      const u = ((a[0] + b[0]) / 2 - geometry.left) / geometry.side;
      const v = ((a[1] + b[1]) / 2 - geometry.top) / geometry.side;
      const w = (gesture.from[1] - gesture.from[0]) * scale;
      const h = (gesture.from[3] - gesture.from[2]) * scale;
      zooming = true;
      setRange(feed - u * w, feed + (1 - u) * w, kill - (1 - v) * h, kill + v * h);
    }
  }
  wake();
});

function lift(e) {
  if (!pointers.has(e.pointerId)) return;
  pointers.delete(e.pointerId);
  const g = gesture;
  if (g === null) return;
  if (g.kind === 'press' && e.type === 'pointerup') {
    pickAt(g.x0, g.y0);
  } else if (g.kind === 'band' && e.type === 'pointerup') {
    const [x0, y0] = canvasPoint(g.x0, g.y0);
    const [x1, y1] = canvasPoint(g.x, g.y);
    const clamp = (v) => Math.min(geometry.side, Math.max(0, v));
    const a = valueAt(geometry.left + clamp(Math.min(x0, x1) - geometry.left),
                      geometry.top + clamp(Math.max(y0, y1) - geometry.top));
    const b = valueAt(geometry.left + clamp(Math.max(x0, x1) - geometry.left),
                      geometry.top + clamp(Math.min(y0, y1) - geometry.top));
    if (b[0] > a[0] && b[1] > a[1]) {
      setRange(a[0], b[0], a[1], b[1]);
      settle();
    }
  } else if (g.kind === 'pinch') {
    if (zooming) settle();
    gesture = pointers.size > 0 ? {kind: 'done'} : null;
    wake();
    return;
  }
  gesture = pointers.size > 0 ? {kind: 'done'} : null;
  wake();
}
for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) canvas.addEventListener(type, lift);
canvas.addEventListener('pointerleave', () => {
  hover = null;
  wake();
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

// The wheel zooms about the pointer, up for in; the map runs again once the
// wheel has rested a moment, so that a turn of several notches is one run.
const kSettleMilliseconds = 250;
canvas.addEventListener('wheel', (e) => {
  if (!live || !page.running || geometry === null) return;
  e.preventDefault();
  const pixels = e.deltaY * (e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1);
  const [x, y] = canvasPoint(e.clientX, e.clientY);
  zooming = true;
  zoomAbout(x, y, 2 ** (pixels / 200));
  clearTimeout(settling);
  settling = setTimeout(settle, kSettleMilliseconds);
  wake();
}, {passive: false});

// Its buttons as the bar's: no focus (keys stay with the page), and a lift
// over them works them (a tap soon after a pick gives no click).
for (const [id, action] of [['map-out', zoomOut], ['map-whole', wholeMap], ['map-close', closeMap]]) {
  const button = document.getElementById(id);
  button.tabIndex = -1;
  button.addEventListener('mousedown', (e) => e.preventDefault());
  button.addEventListener('pointerdown', hideHelp);
  onActivate(button, () => {
    if (mapOpen && live) action();
  });
}

// What Save saves while the view shows: the map's cells, side x side, with
// its seed and steps for the name (those of its link); null when it is shut.
export function mapPicture() {
  if (!mapOpen || module()._tarnelMapSide() === 0) return null;
  drawCells();
  return {canvas: cells, seed: module()._tarnelMapValue(6), frame: module()._tarnelMapSteps()};
}

// For tests and tools: the map's cells as the module drew them (side x side
// words of red, green, blue and alpha bytes, base64), its range and steps.
window.tarnelMapCells = () => {
  const side = module()._tarnelMapSide();
  const bytes = module().HEAPU8.subarray(module()._tarnelMapPixels(), module()._tarnelMapPixels() + side * side * 4);
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return {side, steps: module()._tarnelMapSteps(), range: mapRange(), base64: btoa(text)};
};
