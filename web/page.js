// The page around the module: picks the SIMD module or the plain one, hands
// it the address's query and fragment, gathers keys and button presses, and
// handles what belongs to the page rather than to the toy (full screen, the
// controls, the share link, a replay's progress, messages).
(function () {
  'use strict';

  const root = document.documentElement;
  const canvas = document.getElementById('tarnel');
  const help = document.getElementById('help');
  const stopped = document.getElementById('stopped');
  const message = document.getElementById('message');
  const controls = document.getElementById('controls');
  const progress = document.getElementById('progress');
  const progressText = progress.querySelector('.text');
  const progressBar = progress.querySelector('.bar div');
  const progressAsk = progress.querySelector('.ask');
  const share = document.getElementById('share');
  const shareText = share.querySelector('.text');
  const shareLink = document.getElementById('share-link');

  // Text, never markup: it may quote the link.
  function showMessage(text, command) {
    message.textContent = text;
    if (command) {
      const code = document.createElement('code');
      code.textContent = command;
      message.appendChild(code);
    }
    message.hidden = false;
    help.hidden = true;
    progress.hidden = true;
  }

  // Browsers load no WebAssembly from file: addresses, so say so and how to
  // serve the folder, rather than leave a black page.
  if (location.protocol === 'file:') {
    const folder = decodeURIComponent(location.pathname.replace(/\/[^/]*$/, '')) || '/';
    const quoted = "'" + folder.replace(/'/g, "'\\''") + "'";  // safe to paste into a shell
    showMessage('This page cannot run from a file: browsers load no WebAssembly from file: ' +
                'addresses. Serve its folder and open http://localhost:8000/ instead:',
                'python3 -m http.server -b 127.0.0.1 -d ' + quoted + ' 8000');
    return;
  }

  // A new link in the address bar is a new run.
  addEventListener('hashchange', () => location.reload());

  // A tiny module with one function returning a SIMD value (i32.const 0,
  // i8x16.splat, i8x16.popcnt): it validates exactly where WebAssembly SIMD
  // is available.
  const simdProbe = new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15,
    253, 98, 11]);
  const simd = WebAssembly.validate(simdProbe);
  root.dataset.kernels = simd ? 'simd128' : 'plain';

  // Key events for the program, oldest first: the virtual-key code in the
  // low byte, 0x100 while down, 0x200 with Alt, 0x400 for a button's press
  // (held for at least one frame). The program takes them once per frame; a
  // replay takes none.
  const keyQueue = [];
  const held = new Set();
  let mode = 'starting';  // then 'live' or 'replay'
  let running = true;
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

  function queueKey(vk, down, alt, forAFrame) {
    if (mode === 'replay' || !running || vk === 0 || keyQueue.length >= kMaxQueuedKeys) return;
    if (down) held.add(vk); else held.delete(vk);
    keyQueue.push(vk | (down ? 0x100 : 0) | (alt ? 0x200 : 0) | (forAFrame ? 0x400 : 0));
  }

  function goFullScreen() {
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

  function leaveFullScreen() {
    if (document.fullscreenElement && document.exitFullscreen) {
      document.exitFullscreen().catch(() => {});
    }
  }

  function hideHelp() {
    help.classList.add('gone');
  }

  // A replay in progress stops where it is on Escape, a tap or Stop.
  let replayRunning = false;
  let replayStart = 0;
  let stopRequested = false;
  let answer = 0;
  function stopReplay() {
    stopRequested = true;
    if (answer === 0) answer = -1;
  }

  function stopToy() {
    queueKey(0x1B, true, false, false);
    queueKey(0x1B, false, false, false);
  }

  addEventListener('keydown', (e) => {
    hideHelp();
    // The page's own keys, which the toy never sees. Ctrl+S (Cmd+S on a
    // Mac) saves the picture instead of the browser saving the page.
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.code === 'KeyS' || /^s$/i.test(e.key))) {
      e.preventDefault();
      if (!e.repeat) savePicture();
      return;
    }
    if (mode === 'live' && running && !e.ctrlKey && !e.metaKey && !e.altKey) {
      if (e.key === ' ') {
        e.preventDefault();
        if (!e.repeat) setPaused(!paused);
        return;
      }
      if (e.key === '.') {  // held down, it steps on at the keyboard's repeat rate
        stepFrame();
        return;
      }
      if (e.key === 'i' || e.key === 'I') {
        if (!e.repeat) showRate(!rateShown);
        return;
      }
    }
    if (e.key === 'Escape') {
      leaveFullScreen();
      if (replayRunning) stopReplay();
    }
    if (e.key === 'Enter' && !e.repeat) goFullScreen();
    queueKey(virtualKey(e), true, e.altKey, false);
  });
  addEventListener('keyup', (e) => queueKey(virtualKey(e), false, e.altKey, false));
  // Keys released while the page had no focus would otherwise stay down.
  addEventListener('blur', () => {
    for (const vk of Array.from(held)) queueKey(vk, false, false, false);
  });

  // During a replay a tap or click anywhere but on its own buttons stops it;
  // once it has ended, a click on its picture goes full screen (a replay has
  // no bar). On the live toy the pointer paints instead (below), and full
  // screen is on its button and Enter.
  addEventListener('click', (e) => {
    if (replayRunning && !e.target.closest('#progress button')) stopReplay();
  }, true);
  canvas.addEventListener('click', () => {
    hideHelp();
    if (mode === 'replay' && !replayRunning) goFullScreen();
  });

  // Each letter button holds its key while pressed, and at least for the
  // next frame however short the tap.
  for (const button of controls.querySelectorAll('button[data-key]')) {
    const vk = button.dataset.key.charCodeAt(0);
    let down = false;
    const release = () => {
      if (!down) return;
      down = false;
      button.classList.remove('down');
      queueKey(vk, false, false, false);
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();  // no focus, no text selection, no emulated mouse
      hideHelp();
      if (down) return;
      down = true;
      button.classList.add('down');
      queueKey(vk, true, false, true);
    });
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('pointerleave', release);
  }
  // Enter, Space and the letters stay with the page and the toy: no button
  // of the bar takes the focus, by the keyboard or by a click.
  for (const button of controls.querySelectorAll('button')) {
    button.tabIndex = -1;
    button.addEventListener('mousedown', (e) => e.preventDefault());
  }

  // A control's action on a click, and on a finger's or pen's lift over it:
  // Chromium gives no click for a tap that follows a stroke on the picture
  // within a third of a second or so (it takes the two for a double tap),
  // and a user who draws and then taps Share at once must still get the
  // link. The lift grants what a click does (full screen, the clipboard);
  // the click that usually follows it is then not acted on again.
  function onActivate(element, action) {
    let lifted = false;
    element.addEventListener('pointerdown', () => {
      lifted = false;
    });
    element.addEventListener('pointerup', (e) => {
      if (e.pointerType === 'mouse' || e.button !== 0) return;
      // Touch holds the pointer to the control it pressed: a finger that
      // slid off before it lifted did not mean it.
      const r = element.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX >= r.right || e.clientY < r.top || e.clientY >= r.bottom) return;
      lifted = true;
      action(e);
    });
    element.addEventListener('click', (e) => {
      if (lifted) {
        lifted = false;
        return;
      }
      action(e);
    });
  }

  onActivate(document.getElementById('stop'), () => {
    leaveFullScreen();
    stopToy();
  });
  onActivate(document.getElementById('full-screen'), goFullScreen);
  onActivate(document.getElementById('save'), () => savePicture());

  // Pause: each animation frame shows the picture again and runs no frame
  // (the module asks tarnelHoldFrame at every paint), so nothing is recorded
  // either and Share's link stays that of the frames run; a step lets one
  // frame through. Keys still reach the toy: Escape stops it, a letter held
  // or tapped now is taken by the next frame run.
  const pauseButton = document.getElementById('pause');
  const stepButton = document.getElementById('step');
  let paused = false;
  let stepsAsked = 0;
  function setPaused(on) {
    paused = on;
    stepsAsked = 0;
    pauseButton.textContent = on ? 'Resume' : 'Pause';
    pauseButton.setAttribute('aria-pressed', String(on));
    stepButton.disabled = !on;
    updateRate();
  }
  function stepFrame() {
    if (paused) ++stepsAsked;
  }
  onActivate(pauseButton, () => setPaused(!paused));
  onActivate(stepButton, stepFrame);

  // The frame-rate readout, in its own button: frames run over about the
  // latest second (those held while paused not counted), shown four times a
  // second while it is on.
  const readout = document.getElementById('readout');
  const kRateWindowMilliseconds = 1000;
  const frameRunTimes = new Float64Array(1024);  // a second's frames at any display's rate
  let framesRun = 0;
  let rateShown = false;
  let rateTimer = 0;
  function frameRun() {
    frameRunTimes[framesRun++ % frameRunTimes.length] = performance.now();
  }
  function updateRate() {
    if (!rateShown) return;
    const now = performance.now();
    let first = -1;
    let counted = 0;
    for (let i = framesRun - 1; i >= 0 && i >= framesRun - frameRunTimes.length; --i) {
      const t = frameRunTimes[i % frameRunTimes.length];
      if (now - t > kRateWindowMilliseconds) break;
      first = t;
      ++counted;
    }
    const last = frameRunTimes[(framesRun - 1) % frameRunTimes.length];
    if (paused) readout.textContent = 'paused';
    else if (counted < 2 || last === first) readout.textContent = '– fps';
    else readout.textContent = ((counted - 1) * 1000 / (last - first)).toFixed(1) + ' fps';
  }
  function showRate(on) {
    rateShown = on;
    readout.setAttribute('aria-pressed', String(on));
    clearInterval(rateTimer);
    if (on) {
      updateRate();
      rateTimer = setInterval(updateRate, 250);
    } else {
      readout.textContent = 'fps';
    }
  }
  onActivate(readout, () => showRate(!rateShown));

  // Whether the module's next paint is held; a frame that runs is counted.
  function holdFrame() {
    if (paused && stepsAsked === 0) return true;
    if (paused) --stepsAsked;
    frameRun();
    return false;
  }

  let module = null;

  // What the latest frames cost the page, in milliseconds: `work` from the
  // animation frame waking the program to the program waiting again (keys,
  // the effect, drawing the picture), `rendered` up to the first task after
  // the browser has also laid out and painted that frame (timed only once
  // asked for: posting that task costs a little every frame). Kept for
  // bench/page_frame_time.sh, which reads them through tarnelFrameTimes().
  const kTimedFrames = 512;
  const frameTimes = {work: new Float64Array(kTimedFrames), rendered: new Float64Array(kTimedFrames)};
  let timedFrames = 0;
  let frameStart = -1;
  let timeRendering = false;
  const afterRendering = new MessageChannel();
  afterRendering.port1.onmessage = (e) => {
    frameTimes.rendered[e.data % kTimedFrames] = performance.now() - frameStart;
  };
  function frameStarted() {
    frameStart = performance.now();
    if (timeRendering) afterRendering.port2.postMessage(timedFrames);
  }
  function frameEnded() {
    if (frameStart < 0) return;
    frameTimes.work[timedFrames % kTimedFrames] = performance.now() - frameStart;
    ++timedFrames;
  }
  window.tarnelFrameTimes = () => {
    timeRendering = true;
    const n = Math.min(timedFrames, kTimedFrames);
    return {frames: timedFrames, work: Array.from(frameTimes.work.subarray(0, n)),
            rendered: Array.from(frameTimes.rendered.subarray(0, n))};
  };

  // The layout: where the controls go and where the picture goes, decided
  // whenever the window, its pixel density or the controls change.
  //
  // The picture is a square of 256·k device pixels, k a whole number, the
  // largest that fits in the room the controls leave, centred in that room
  // and placed on whole device pixels. The browser's pixelated scaling is
  // then plain replication: every cell a block of k x k device pixels, all
  // cells square and the same size. Where the room is less than 256 device
  // pixels across, the picture is the largest square of whole device
  // pixels that fits (k below 1): the browser shrinks it, and shows some
  // cells not at all.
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
  const picture = {left: 0, top: 0, size: 256, block: 1};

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

  function layout() {
    const dpr = devicePixelRatio;
    const view = root.getBoundingClientRect();  // the viewport, fractions of a pixel included
    const whole = {left: 0, top: 0, width: view.width, height: view.height};
    let best = {room: whole, picture: pictureIn(whole, dpr), side: false};
    if (!controls.hidden) {
      best = null;
      // A tie goes to the bottom, where the picture stays in the middle.
      for (const side of [false, true]) {
        controls.classList.toggle('side', side);
        const bar = controls.getBoundingClientRect();
        const room = side ? {left: 0, top: 0, width: bar.left, height: view.height}
                          : {left: 0, top: 0, width: view.width, height: bar.top};
        const p = pictureIn(room, dpr);
        if (best === null || p.size > best.picture.size) best = {room, picture: p, side};
      }
      controls.classList.toggle('side', best.side);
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
  }
  addEventListener('resize', layout);
  // Buttons shown, hidden or relabelled may change the bar's size.
  new ResizeObserver(layout).observe(controls);
  // A new pixel density (a zoom, another screen) need not resize the window.
  (function watchDensity() {
    matchMedia('(resolution: ' + devicePixelRatio + 'dppx)').addEventListener('change', () => {
      layout();
      watchDensity();
    }, {once: true});
  })();
  layout();

  // From the toy's start (its recorder started, the module's functions
  // there) until it stops.
  let toyStarted = false;
  function painting() {
    return toyStarted && running && mode === 'live';
  }

  const brush = window.tarnelBrush({
    canvas,
    picture,
    hideHelp,
    painting,
    running: () => running,
    live: () => mode === 'live',
    module: () => module,
  });

  // The toy's help and controls; at once when the address names no run.
  let liveShown = false;
  function showLive() {
    mode = 'live';
    if (liveShown) return;
    liveShown = true;
    canvas.classList.add('paint');
    help.hidden = false;
    setTimeout(hideHelp, 6000);
    controls.hidden = false;
    layout();
  }
  if (location.search.length <= 1 && location.hash.length <= 1) showLive();

  function duration(seconds) {
    if (seconds < 90) return Math.max(1, Math.round(seconds)) + ' s';
    if (seconds < 90 * 60) return Math.round(seconds / 60) + ' min';
    if (seconds < 48 * 3600) {
      const minutes = Math.round(seconds / 60);
      return Math.floor(minutes / 60) + ' h ' + (minutes % 60) + ' min';
    }
    return Math.round(seconds / 86400) + ' days';
  }

  // Save: a PNG of the canvas, the 256 x 256 picture on screen, named with
  // the seed and the frame it shows (the frames run, as in a Share link);
  // tarnel-render --png writes the same pixels for that link.
  let replaySeed = 0;
  function savePicture() {
    if (!module || mode === 'starting') return;
    const seed = mode === 'live' ? module._tarnelLiveSeed() : replaySeed;
    const frame = mode === 'live' ? module._tarnelLiveFrames() : Number(root.dataset.frame || 0);
    // The canvas is copied now, encoded later.
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'tarnel-seed' + seed + '-frame' + frame + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, 'image/png');
  }

  // The Share control: a link to the frame on screen, in the fragment, which
  // no server sees however long the schedule.
  onActivate(document.getElementById('share-button'), () => {
    if (!module) return;
    const fragment = module.UTF8ToString(module._tarnelShareLink());
    if (fragment === '') {
      shareText.textContent = 'This session is more than a link holds: over 4096 changes of the ' +
          'held keys, or over a megabyte of keys and strokes.';
      shareLink.value = '';
    } else {
      const frames = /&frames=(\d+)/.exec(fragment)[1];
      shareText.textContent = 'A link to frame ' + frames + ' of this run, as it is on screen now:';
      shareLink.value = location.origin + location.pathname + fragment;
    }
    share.hidden = false;
    shareLink.select();
  });
  onActivate(document.getElementById('share-copy'), () => {
    shareLink.select();
    if (navigator.clipboard) navigator.clipboard.writeText(shareLink.value).catch(() => {});
  });
  onActivate(document.getElementById('share-close'), () => {
    share.hidden = true;
  });

  document.getElementById('run-on').addEventListener('click', () => {
    answer = 1;
    progressAsk.hidden = true;
    root.dataset.replay = 'running';
  });
  document.getElementById('stop-replay').addEventListener('click', stopReplay);

  addEventListener('unhandledrejection', (e) => {
    showMessage('The page stopped on an error: ' + (e.reason && e.reason.message || e.reason));
  });

  const script = document.createElement('script');
  script.src = simd ? 'tarnel-simd.js' : 'tarnel.js';
  script.onerror = () => showMessage('The page could not load ' + script.src + '.');
  script.onload = () => {
    module = {
      canvas: canvas,
      tarnelLink: location.search + location.hash,
      tarnelKeys: keyQueue,
      tarnelShowMessage: showMessage,
      tarnelMessageBox: showMessage,
      tarnelLiveStarted: () => {
        toyStarted = true;
        showLive();
      },
      tarnelHoldFrame: holdFrame,
      tarnelFrameStarted: frameStarted,
      tarnelFrameEnded: frameEnded,
      tarnelWindowClosed: () => {
        running = false;
        keyQueue.length = 0;
        document.title = 'Tarnel';  // no rate: nothing runs
        canvas.style.cursor = '';  // the toy hid it over its window, which is gone
        canvas.classList.remove('paint');
        brush.toyGone();
        help.hidden = true;
        showRate(false);
        const gone = controls.querySelectorAll('button[data-key], #stop, #pause, #step, #readout, #erase, #brush');
        for (const button of gone) button.hidden = true;
        stopped.hidden = false;
      },
      tarnelReplayStarted: (seed, frames) => {
        mode = 'replay';
        replaySeed = seed;
        keyQueue.length = 0;
        replayRunning = true;
        replayStart = performance.now();
        root.dataset.replay = 'running';
        progress.dataset.frames = String(frames);
      },
      tarnelReplayProgress: (frame, secondsLeft) => {
        const frames = Number(progress.dataset.frames);
        const percent = frames > 0 ? (100 * frame / frames) : 100;
        progressText.textContent = 'Replaying: frame ' + frame + ' of ' + frames + ' · ' +
            percent.toFixed(percent < 10 ? 1 : 0) + ' %' +
            (secondsLeft >= 0 ? ' · about ' + duration(secondsLeft) + ' left' : '');
        progressBar.style.width = percent + '%';
        root.dataset.frame = String(frame);
        // A short replay is over before a panel would be worth reading.
        if (performance.now() - replayStart > 500) progress.hidden = false;
      },
      tarnelReplayAsk: (seconds) => {
        progressText.textContent = 'This link replays ' + progress.dataset.frames + ' frames: about ' +
            duration(seconds) + ' more at this browser\'s pace. Run it?';
        progressAsk.hidden = false;
        progress.hidden = false;
        root.dataset.replay = 'asking';
      },
      tarnelReplayAnswer: () => answer,
      tarnelStopRequested: () => stopRequested,
      tarnelReplayDone: (frame, wasStopped, frameMilliseconds, bestSliceFrameMilliseconds) => {
        replayRunning = false;
        progress.hidden = true;
        root.dataset.frame = String(frame);
        root.dataset.frameMs = String(frameMilliseconds);
        root.dataset.bestSliceFrameMs = String(bestSliceFrameMilliseconds);
        if (wasStopped) {
          stopped.textContent = 'Stopped at frame ' + frame + ' of ' + progress.dataset.frames +
              '. Reload the page to replay the link whole.';
          stopped.hidden = false;
        }
        // A black canvas alone would look like a page that failed.
        if (!wasStopped && frame === 0) document.getElementById('no-frames').hidden = false;
        root.dataset.replay = wasStopped ? 'stopped' : 'done';
      },
      onAbort: (what) => showMessage('The page stopped on an error: ' + what),
    };
    createTarnel(module).catch((e) => showMessage('The page stopped on an error: ' + e.message));
  };
  document.head.appendChild(script);
})();
