// The JavaScript half of the browser backend (platform/platform_web.cpp), linked
// into the module with --js-library. What the page around it provides comes
// in on the Module object (web/page.js): the canvas, the queue of key
// events and the page's callbacks.
mergeInto(LibraryManager.library, {
  // Suspends the program (Asyncify) until the next animation frame.
  tarnel_wait_frame__sig: 'v',
  tarnel_wait_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function() { wakeUp(); });
    });
  },

  // The oldest key event the page has queued, or -1.
  tarnel_take_key__sig: 'i',
  tarnel_take_key: function() {
    var queue = Module['tarnelKeys'];
    return queue && queue.length ? queue.shift() : -1;
  },

  // 256 x 256 pixels of red, green, blue and alpha bytes onto the canvas.
  tarnel_present__sig: 'vi',
  tarnel_present: function(pixels) {
    if (!Module.tarnelImage) {
      Module.tarnelContext = Module['canvas'].getContext('2d', {alpha: false});
      Module.tarnelImage = Module.tarnelContext.createImageData(256, 256);
    }
    Module.tarnelImage.data.set(HEAPU8.subarray(pixels, pixels + 256 * 256 * 4));
    Module.tarnelContext.putImageData(Module.tarnelImage, 0, 0);
  },

  tarnel_set_title__sig: 'vi',
  tarnel_set_title: function(text) {
    document.title = UTF8ToString(text);
  },

  tarnel_show_cursor__sig: 'vi',
  tarnel_show_cursor: function(visible) {
    Module['canvas'].style.cursor = visible ? '' : 'none';
  },

  tarnel_show_message__sig: 'vi',
  tarnel_show_message: function(text) {
    Module['tarnelShowMessage'](UTF8ToString(text));
  },

  tarnel_window_closed__sig: 'v',
  tarnel_window_closed: function() {
    Module['tarnelStopped']();
  },

  // The page's query and fragment into out (outSize bytes with the
  // terminator); returns the whole length in bytes, which may not fit.
  tarnel_link_text__sig: 'iii',
  tarnel_link_text: function(out, outSize) {
    var text = Module['tarnelLink'] || '';
    var length = lengthBytesUTF8(text);
    if (length < outSize) stringToUTF8(text, out, outSize);
    return length;
  },

  tarnel_live_started__sig: 'v',
  tarnel_live_started: function() {
    Module['tarnelLiveStarted']();
  },

  tarnel_replay_started__sig: 'vii',
  tarnel_replay_started: function(seed, frames) {
    Module['tarnelReplayStarted'](seed >>> 0, frames >>> 0);
  },

  tarnel_replay_progress__sig: 'vid',
  tarnel_replay_progress: function(frame, secondsLeft) {
    Module['tarnelReplayProgress'](frame >>> 0, secondsLeft);
  },

  tarnel_replay_ask__sig: 'vd',
  tarnel_replay_ask: function(seconds) {
    Module['tarnelReplayAsk'](seconds);
  },

  // 0 while the page has no answer, 1 run on, -1 stop.
  tarnel_replay_answer__sig: 'i',
  tarnel_replay_answer: function() {
    return Module['tarnelReplayAnswer']();
  },

  tarnel_stop_requested__sig: 'i',
  tarnel_stop_requested: function() {
    return Module['tarnelStopRequested']() ? 1 : 0;
  },

  tarnel_replay_done__sig: 'viidd',
  tarnel_replay_done: function(frame, stopped, frameMilliseconds, bestSliceFrameMilliseconds) {
    Module['tarnelReplayDone'](frame >>> 0, stopped !== 0, frameMilliseconds,
                               bestSliceFrameMilliseconds);
  },
});
