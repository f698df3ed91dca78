// The brush: painting on the live toy with the pointer, the brush's radius
// (the wheel, the bar's - and +) and Erase. page.js calls tarnelBrush once,
// with what the brush needs of the page: the canvas, the picture's place in
// device pixels (kept up to date by its layout), and whether the toy is
// live, painting and running.
'use strict';
window.tarnelBrush = function (page) {
  const {canvas, picture} = page;
  // Painting on the live toy with the pointer: the primary button of a
  // mouse, a pen or one finger paints; the secondary button, a pen's eraser
  // and any of them while Erase is on erase. Every sample of the pointer
  // goes to the module as the cell under it (the inverse of page.js's
  // layout, described there), clamped to the picture's edge once a drag
  // leaves it; the module records them and the next frame paints them, as a
  // replay of the Share link does. A click or a tap is a stroke of one
  // point: a dot.
  //
  // The radius starts at 8 cells: a dot of 8 starts a pattern under 12 of
  // the 17 presets on its own (docs/web.md), where a smaller one mostly
  // dies out; on a phone, 4 device pixels to the cell, its 17 cells across
  // are about 3.5 mm, narrower than a fingertip, so a stroke follows the
  // finger's middle; on a desktop's 1024 device pixels, 68 pixels, a brush
  // a mouse aims easily.
  const kDefaultRadius = 8;
  // The radii the wheel and the bar's - and + step through: every one up to
  // 8, then steps a little over a tenth of the radius.
  const radii = [1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64];
  let radius = kDefaultRadius;
  let eraseOn = false;
  let strokePointer = null;  // the pointer drawing the stroke, one at a time
  const eraseButton = document.getElementById('erase');
  const radiusText = document.getElementById('radius');
  const ring = document.getElementById('brush-ring');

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
    if (!page.painting()) return;
    e.preventDefault();  // no text selection, no focus, no emulated mouse
    page.hideHelp();
    // 0 the primary button, the pen's tip or a finger; 2 the secondary
    // button; 5 the pen's eraser. A second finger draws nothing.
    if (strokePointer !== null || ![0, 2, 5].includes(e.button)) return;
    strokePointer = e.pointerId;
    canvas.setPointerCapture(e.pointerId);
    const [x, y] = cellUnder(e.clientX, e.clientY);
    page.module()._tarnelPaintBegin(eraseOn || e.button !== 0 ? 1 : 0, radius, x, y);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (e.pointerId !== strokePointer) return;
    // Every sample since the last event, where the browser keeps them.
    const samples = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
    for (const s of samples.length > 0 ? samples : [e]) {
      const [x, y] = cellUnder(s.clientX, s.clientY);
      page.module()._tarnelPaintTo(x, y);
    }
  });
  function endStroke(e) {
    if (e.pointerId !== strokePointer) return;
    strokePointer = null;
    if (page.running()) page.module()._tarnelPaintEnd();
  }
  canvas.addEventListener('pointerup', endStroke);
  canvas.addEventListener('pointercancel', endStroke);
  canvas.addEventListener('lostpointercapture', endStroke);
  // The secondary button erases; its menu would open over the picture.
  canvas.addEventListener('contextmenu', (e) => {
    if (page.live()) e.preventDefault();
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

  function setRadius(r, clientX, clientY) {
    radius = Math.min(64, Math.max(1, r));
    radiusText.textContent = 'brush ' + radius;
    showRing(clientX, clientY);
  }
  // One stop of the ladder up (+1) or down (-1) from the radius in force.
  function stepRadius(direction, clientX, clientY) {
    const next = direction > 0 ? radii.find((r) => r > radius) : [...radii].reverse().find((r) => r < radius);
    setRadius(next === undefined ? radius : next, clientX, clientY);
  }
  // On the press, as the letters are: taps in quick succession are each a
  // stop, where a browser may take the second of two for a double tap and
  // give no click.
  for (const [id, direction] of [['radius-down', -1], ['radius-up', 1]]) {
    document.getElementById(id).addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      page.hideHelp();
      stepRadius(direction);
    });
  }
  // A wheel's notch is one stop, up for larger, whatever the browser counts
  // it as (53 to 120 pixels); a touchpad's small deltas add up to one.
  const kWheelStop = 50;  // pixels of scrolling
  let wheelTravel = 0;
  canvas.addEventListener('wheel', (e) => {
    if (!page.painting()) return;
    e.preventDefault();  // no zoom with Ctrl, no scroll
    const pixels = e.deltaY * (e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1);
    if (Math.sign(pixels) !== Math.sign(wheelTravel)) wheelTravel = 0;
    wheelTravel += pixels;
    if (Math.abs(wheelTravel) >= kWheelStop) {
      stepRadius(wheelTravel < 0 ? 1 : -1, e.clientX, e.clientY);
      wheelTravel = 0;
    }
  }, {passive: false});

  // On the press too: a tap soon after a stroke may be taken for the second
  // of a double tap, which gives no click.
  eraseButton.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    page.hideHelp();
    eraseOn = !eraseOn;
    eraseButton.setAttribute('aria-pressed', String(eraseOn));
  });

  return {
    // The toy has stopped: a stroke under way ends with it, unrecorded.
    toyGone() {
      strokePointer = null;
    },
  };
};
