// The page around the module: picks the SIMD module or the plain one, hands
// it the address's query and fragment and what it calls back, and starts the
// live toy's bar or a replay. The rest is each module's: the layout
// (layout.js), the bar, its keys and the control table (bar.js,
// controls.js), the toy's keys (keys.js), its frames (frames.js), the brush
// (brush.js), replays (replay.js), Share, Save and messages (share.js), the
// Map view (map.js).
// index.html loads this only over http(s): a page opened from a file says
// why it cannot run before any module would load.
import {page} from './state.js';
import {layout, showNote} from './layout.js';
import {keyQueue, dropKeys} from './keys.js';
import {buildBar, showBar} from './bar.js';
import {controlRows, helpLead} from './controls.js';
import {showHelp} from './help.js';
import {holdFrame, frameStarted, frameEnded, showRate} from './frames.js';
import {setRadiusLimits, takeRadius, toyGone} from './brush.js';
import {replayCalls} from './replay.js';
import {showMessage} from './share.js';
import {closeMap, mapReplayStarted, mapShown} from './map.js';

const root = document.documentElement;
const canvas = document.getElementById('tarnel');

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

// The control table from the module's limits, for the live toy and for a
// replay (whose keys save and go full screen).
function buildControls() {
  page.limits = JSON.parse(page.module.UTF8ToString(page.module._tarnelLimits()));
  setRadiusLimits(page.limits.brushRadius);
  buildBar(controlRows(page.limits), helpLead);
}

function liveStarted() {
  page.mode = 'live';
  page.toyStarted = true;
  buildControls();
  canvas.classList.add('paint');
  showBar();
  showHelp();
  layout();
}

function windowClosed() {
  page.running = false;
  dropKeys();
  document.title = 'Tarnel';  // no rate: nothing runs
  canvas.style.cursor = '';  // the toy hid it over its window, which is gone
  canvas.classList.remove('paint');
  toyGone();
  closeMap();
  showRate(false);
  showNote(document.getElementById('help'), false);
  showBar();
  showNote(document.getElementById('stopped'), true);
}

addEventListener('unhandledrejection', (e) => {
  showMessage('The page stopped on an error: ' + (e.reason && e.reason.message || e.reason));
});

const script = document.createElement('script');
script.src = simd ? 'tarnel-simd.js' : 'tarnel.js';
script.onerror = () => showMessage('The page could not load ' + script.src + '.');
script.onload = () => {
  page.module = {
    canvas,
    tarnelLink: location.search + location.hash,
    tarnelKeys: keyQueue,
    tarnelShowMessage: showMessage,
    tarnelMessageBox: showMessage,
    tarnelLiveStarted: liveStarted,
    tarnelHoldFrame: () => {
      if (holdFrame()) return true;
      takeRadius();  // the frame about to run paints at the radius the ring shows
      return false;
    },
    tarnelFrameStarted: frameStarted,
    tarnelFrameEnded: frameEnded,
    tarnelWindowClosed: windowClosed,
    ...replayCalls,
    tarnelReplayStarted: (seed, frames) => {
      replayCalls.tarnelReplayStarted(seed, frames);
      buildControls();
      showBar();
      mapReplayStarted();
    },
    tarnelMapShown: mapShown,
    onAbort: (what) => showMessage('The page stopped on an error: ' + what),
  };
  createTarnel(page.module).catch((e) => showMessage('The page stopped on an error: ' + e.message));
};
document.head.appendChild(script);
