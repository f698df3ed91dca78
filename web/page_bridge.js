// The JavaScript half of the bridge to the page's screens (page_bridge.cpp),
// linked into the module with --js-library. The page (web/page.js) hands in
// its address and its callbacks on the Module object.
mergeInto(LibraryManager.library, {
  tarnel_show_message__sig: 'vi',
  tarnel_show_message: function(text) {
    Module['tarnelShowMessage'](UTF8ToString(text));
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

  // 1 while the page holds the live toy's frames (paused), 0 to run one.
  tarnel_hold_frame__sig: 'i',
  tarnel_hold_frame: function() {
    return Module['tarnelHoldFrame']() ? 1 : 0;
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

  tarnel_map_shown__sig: 'v',
  tarnel_map_shown: function() {
    Module['tarnelMapShown']();
  },
});
