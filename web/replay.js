// A replay of a link: its progress on the page, the question before a long
// one runs on, stopping it, and its end.
import {page} from './state.js';
import {dropKeys} from './keys.js';
import {goFullScreen, showNote} from './layout.js';
import {mapOpen} from './map.js';

const root = document.documentElement;
const canvas = document.getElementById('tarnel');
const progress = document.getElementById('progress');
const progressText = progress.querySelector('.text');
const progressBar = progress.querySelector('.bar div');
const progressAsk = progress.querySelector('.ask');
const stopped = document.getElementById('stopped');

let running = false;
let started = 0;
let stopRequested = false;
let answer = 0;  // to the question: 1 run on, -1 stop, 0 none yet
let frames = 0;

// Escape, a tap or a click anywhere but on its own buttons, or Stop on the
// question, stops it where it is.
function stopReplay() {
  stopRequested = true;
  if (answer === 0) answer = -1;
}
addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && running) stopReplay();
});
addEventListener('click', (e) => {
  if (running && !e.target.closest('#progress button')) stopReplay();
}, true);
// Once it has ended, a click on its picture goes full screen (a replay has
// no bar).
canvas.addEventListener('click', () => {
  if (page.mode === 'replay' && !running) goFullScreen();
});
document.getElementById('run-on').addEventListener('click', () => {
  answer = 1;
  progressAsk.hidden = true;
  root.dataset.replay = 'running';
});
document.getElementById('stop-replay').addEventListener('click', stopReplay);

export function duration(seconds) {
  if (seconds < 90) return Math.max(1, Math.round(seconds)) + ' s';
  if (seconds < 90 * 60) return Math.round(seconds / 60) + ' min';
  if (seconds < 48 * 3600) {
    const minutes = Math.round(seconds / 60);
    return Math.floor(minutes / 60) + ' h ' + (minutes % 60) + ' min';
  }
  return Math.round(seconds / 86400) + ' days';
}

// The module's calls (web/page_bridge.js), on its Module object.
export const replayCalls = {
  tarnelReplayStarted: (seed, count) => {
    page.mode = 'replay';
    page.replaySeed = seed;
    dropKeys();
    running = true;
    started = performance.now();
    frames = count;
    root.dataset.replay = 'running';
  },
  tarnelReplayProgress: (frame, secondsLeft) => {
    const percent = frames > 0 ? (100 * frame / frames) : 100;
    progressText.textContent = 'Replaying: frame ' + frame + ' of ' + frames + ' · ' +
        percent.toFixed(percent < 10 ? 1 : 0) + ' %' +
        (secondsLeft >= 0 ? ' · about ' + duration(secondsLeft) + ' left' : '');
    progressBar.style.width = percent + '%';
    root.dataset.frame = String(frame);
    // A short replay is over before a panel would be worth reading.
    if (performance.now() - started > 500) progress.hidden = false;
  },
  tarnelReplayAsk: (seconds) => {
    progressText.textContent = 'This link replays ' + frames + ' frames: about ' + duration(seconds) +
        ' more at this browser\'s pace. Run it?';
    progressAsk.hidden = false;
    progress.hidden = false;
    root.dataset.replay = 'asking';
  },
  tarnelReplayAnswer: () => answer,
  tarnelStopRequested: () => stopRequested,
  tarnelReplayDone: (frame, wasStopped, frameMilliseconds, bestSliceFrameMilliseconds) => {
    running = false;
    progress.hidden = true;
    root.dataset.frame = String(frame);
    root.dataset.frameMs = String(frameMilliseconds);
    root.dataset.bestSliceFrameMs = String(bestSliceFrameMilliseconds);
    if (wasStopped) {
      stopped.textContent = 'Stopped at frame ' + frame + ' of ' + frames + '. Reload the page to replay the link whole.';
      showNote(stopped, true);
    }
    // A black canvas alone would look like a page that failed (a map of no
    // step shows its noise).
    if (!wasStopped && frame === 0 && !mapOpen) showNote(document.getElementById('no-frames'), true);
    root.dataset.replay = wasStopped ? 'stopped' : 'done';
  },
};
