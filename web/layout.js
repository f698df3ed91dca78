// The layout: where the bar goes, where the picture goes and where the
// page's notes go, decided whenever the window, its pixel density, the bar
// or a note changes; and full screen.
const root = document.documentElement;
const canvas = document.getElementById('tarnel');
const controls = document.getElementById('controls');
// Words shown for a while or for good: the first visit's help, "Stopped",
// a link of no frame.
const notes = [...document.querySelectorAll('.note')];

// The picture is a square of 256·k device pixels, k a whole number, the
// largest that fits in the room the bar leaves, centred in that room and
// placed on whole device pixels. The browser's pixelated scaling is then
// plain replication: every cell a block of k x k device pixels, all cells
// square and the same size. Where the room is less than 256 device pixels
// across, the picture is the largest square of whole device pixels that
// fits (k below 1): the browser shrinks it, and shows some cells not at all.
//
// In device pixels, `picture` is {left, top, size, block}, block = size /
// 256 = k. The inverse, from a pointer to the cell under it: the device
// pixel under (clientX, clientY) is
//   px = floor(clientX * devicePixelRatio + 1 / 256)
//   py = floor(clientY * devicePixelRatio + 1 / 256)
// (the small term absorbs the rounding of clientX = px / devicePixelRatio
// at a pixel's edge. Browsers carry a pointer's place in single precision:
// on a phone at 3 device pixels to the CSS pixel, the left edge of device
// pixel 1001, where cell 232 begins, gives clientX * devicePixelRatio =
// 1000.99997. Below 8192 CSS pixels that rounding is at most 1/2048 of a
// CSS pixel, which 1/256 of a device pixel covers up to 8 device pixels to
// the CSS pixel), and the cell (x, y), from the top left, is
//   x = floor((px - picture.left) / picture.block)
//   y = floor((py - picture.top) / picture.block)
// which lies on the picture when both are in 0..255. For k >= 1 this is
// exactly the cell whose block the browser shows at that pixel; below 1 it
// is the cell whose square the point lies in.
export const picture = {left: 0, top: 0, size: 256, block: 1};

// The picture for a room given in CSS pixels.
function pictureIn(room, dpr) {
  const left = Math.ceil(room.left * dpr - 1e-6);
  const top = Math.ceil(room.top * dpr - 1e-6);
  const width = Math.floor((room.left + room.width) * dpr + 1e-6) - left;
  const height = Math.floor((room.top + room.height) * dpr + 1e-6) - top;
  const side = Math.max(1, Math.min(width, height));
  const size = side >= 256 ? 256 * Math.floor(side / 256) : side;
  return {left: left + Math.floor((width - size) / 2), top: top + Math.floor((height - size) / 2),
          size, block: size / 256};
}

// A note covers neither the picture nor a control. It goes beside the
// picture, in the first strip of the room where its words fit whole:
// below, above, right, left (kNoteMinWidth CSS pixels across at least).
// Where none has room, it goes into the bar ahead of the buttons; the bar
// keeps the box it was laid out in, so that the picture stays where it is,
// and scrolls. With no bar (a replay, which the picture fills) it lies over
// the picture's foot, words only.
const kNoteMinWidth = 120;
const kNoteMaxWidth = 600;
const kNoteMargin = 6;

function placeNote(note, room, bar) {
  const dpr = devicePixelRatio;
  const p = {left: picture.left / dpr, top: picture.top / dpr, right: (picture.left + picture.size) / dpr,
             bottom: (picture.top + picture.size) / dpr};
  const right = room.left + room.width;
  const bottom = room.top + room.height;
  const strips = [
    {left: room.left, top: p.bottom, width: room.width, height: bottom - p.bottom},
    {left: room.left, top: room.top, width: room.width, height: p.top - room.top},
    {left: p.right, top: room.top, width: right - p.right, height: room.height},
    {left: room.left, top: room.top, width: p.left - room.left, height: room.height},
  ];
  for (const s of strips) {
    const width = Math.min(kNoteMaxWidth, s.width - 2 * kNoteMargin);
    if (width < kNoteMinWidth) continue;
    // Its own width up to the strip's, measured at the window's left edge.
    Object.assign(note.style, {left: '0px', top: '0px', maxWidth: width + 'px'});
    const box = note.getBoundingClientRect();
    if (box.height > s.height - 2 * kNoteMargin) continue;
    note.style.left = s.left + (s.width - box.width) / 2 + 'px';
    note.style.top = s.top + (s.height - box.height) / 2 + 'px';
    return;
  }
  Object.assign(note.style, {left: '', top: '', maxWidth: ''});
  if (bar) {
    if (!bar.side) controls.style.height = bar.height + 'px';
    controls.prepend(note);
    note.classList.add('in-bar');
    controls.scrollTop = 0;
  } else {
    note.classList.add('over');
  }
}

export function layout() {
  const dpr = devicePixelRatio;
  // The bar measured as it is without notes.
  for (const note of notes) {
    if (note.parentElement !== document.body) document.body.append(note);
    note.classList.remove('in-bar', 'over');
  }
  controls.style.height = '';
  const view = root.getBoundingClientRect();  // the viewport, fractions of a pixel included
  const whole = {left: 0, top: 0, width: view.width, height: view.height};
  let best = {room: whole, picture: pictureIn(whole, dpr), side: false};
  let bar = null;
  if (!controls.hidden) {
    best = null;
    // A tie goes to the bottom, where the picture stays in the middle.
    for (const side of [false, true]) {
      controls.classList.toggle('side', side);
      const box = controls.getBoundingClientRect();
      const room = side ? {left: 0, top: 0, width: box.left, height: view.height}
                        : {left: 0, top: 0, width: view.width, height: box.top};
      const p = pictureIn(room, dpr);
      if (best === null || p.size > best.picture.size) best = {room, picture: p, side, height: box.height};
    }
    controls.classList.toggle('side', best.side);
    bar = {side: best.side, height: best.height};
  }
  Object.assign(picture, best.picture);
  // A transform of the canvas's 256 x 256 CSS pixels, not a box of
  // fractional CSS pixels: layout rounds a box to 1/64 of a CSS pixel and
  // then snaps its edges, which at 3 device pixels to the CSS pixel moved
  // the picture by a device pixel against its blocks.
  canvas.style.transform = 'translate(' + picture.left / dpr + 'px, ' + picture.top / dpr + 'px) ' +
                           'scale(' + picture.size / 256 / dpr + ')';
  const r = best.room;
  root.style.setProperty('--room-left', r.left + 'px');
  root.style.setProperty('--room-top', r.top + 'px');
  root.style.setProperty('--room-width', r.width + 'px');
  root.style.setProperty('--room-height', r.height + 'px');
  root.style.setProperty('--room-bottom', view.height - r.top - r.height + 'px');
  for (const note of notes) {
    if (!note.hidden) placeNote(note, r, bar);
  }
}

export function showNote(note, shown) {
  note.hidden = !shown;
  layout();
}

addEventListener('resize', layout);
// Buttons shown, hidden or relabelled may change the bar's size; its border
// box, so that a scroll bar coming into it is no change.
new ResizeObserver(layout).observe(controls, {box: 'border-box'});
// A new pixel density (a zoom, another screen) need not resize the window.
(function watchDensity() {
  matchMedia('(resolution: ' + devicePixelRatio + 'dppx)').addEventListener('change', () => {
    layout();
    watchDensity();
  }, {once: true});
})();
layout();

export function goFullScreen() {
  if (!document.fullscreenElement && root.requestFullscreen) {
    root.requestFullscreen().then(() => {
      // Escape then reaches the page, which stops the toy and leaves full
      // screen in the one press (where the browser offers the lock).
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape']).catch(() => {});
      }
    }).catch(() => {});  // refused: the page stays as it is
  }
}

export function leaveFullScreen() {
  if (document.fullscreenElement && document.exitFullscreen) {
    document.exitFullscreen().catch(() => {});
  }
}
