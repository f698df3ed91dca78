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
  // The image is a view of the module's memory (made again should that
  // move): the pixels are copied once, by the canvas.
  tarnel_present__sig: 'vi',
  tarnel_present: function(pixels) {
    if (!Module.tarnelImage || Module.tarnelImage.data.byteOffset !== pixels ||
        Module.tarnelImage.data.buffer !== HEAPU8.buffer) {
      Module.tarnelContext = Module['canvas'].getContext('2d', {alpha: false});
      Module.tarnelImage = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 256 * 256 * 4),
                                         256, 256);
    }
    Module.tarnelContext.putImageData(Module.tarnelImage, 0, 0);
  },

  // The browser hands every change of the title to its window, which costs
  // several frames of the effect (7 ms of the main thread each, as a phone
  // with the processor slowed 4 times): the title follows the program's at
  // most once a second, and shows the latest within a second.
  tarnel_set_title__sig: 'vi',
  tarnel_set_title: function(text) {
    var title = Module.tarnelTitle = UTF8ToString(text);
    if (Module.tarnelTitleTimer) return;
    var wait = (Module.tarnelTitleShown || -Infinity) + 1000 - performance.now();
    if (wait <= 0) {
      document.title = title;
      Module.tarnelTitleShown = performance.now();
      return;
    }
    Module.tarnelTitleTimer = setTimeout(function() {
      Module.tarnelTitleTimer = 0;
      document.title = Module.tarnelTitle;
      Module.tarnelTitleShown = performance.now();
    }, wait);
  },

  // The latest title now, and none of the waiting one later.
  tarnel_flush_title__sig: 'v',
  tarnel_flush_title: function() {
    if (!Module.tarnelTitleTimer) return;
    clearTimeout(Module.tarnelTitleTimer);
    Module.tarnelTitleTimer = 0;
    document.title = Module.tarnelTitle;
    Module.tarnelTitleShown = performance.now();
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
  tarnel_window_closed__deps: ['tarnel_flush_title'],
  tarnel_window_closed: function() {
    _tarnel_flush_title();
    Module['tarnelWindowClosed']();
  },
});
