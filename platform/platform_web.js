// The JavaScript half of the browser backend (platform/platform_web.cpp), linked
// into the module with --js-library. What the page around it provides comes
// in on the Module object (web/page.js): the canvas, the queue of key
// events, and what to do when the window closes or a message box opens.
mergeInto(LibraryManager.library, {
  // Suspends the program (Asyncify) until the next animation frame. The
  // page hears when the program wakes and when it goes back to sleep (not
  // when Asyncify calls this again to resume it), which is what one frame of
  // its work takes.
  tarnel_wait_frame__sig: 'v',
  tarnel_wait_frame: function() {
    if (Asyncify.state === Asyncify.State.Normal && Module['tarnelFrameEnded']) {
      Module['tarnelFrameEnded']();
    }
    return Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function() {
        if (Module['tarnelFrameStarted']) Module['tarnelFrameStarted']();
        wakeUp();
      });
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

  // The host page shows a message box's text in its own way.
  tarnel_message_box__sig: 'vi',
  tarnel_message_box: function(text) {
    Module['tarnelMessageBox'](UTF8ToString(text));
  },

  // The window is gone: the picture stays on the canvas and the program
  // asks for no more frames.
  tarnel_window_closed__sig: 'v',
  tarnel_window_closed: function() {
    Module['tarnelWindowClosed']();
  },
});
