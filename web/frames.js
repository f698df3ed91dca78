// The live toy's frames as the page steers and times them: pause and step,
// the frame-rate readout, and what each frame costs the page.
import {page, changed} from './state.js';

// Pause: each animation frame shows the picture again and runs no frame
// (the module asks tarnelHoldFrame at every paint), so nothing is recorded
// either and Share's link stays that of the frames run; a step lets one
// frame through. Keys still reach the toy: Escape stops it, a letter held
// or tapped now is taken by the next frame run.
let stepsAsked = 0;
export function setPaused(on) {
  page.paused = on;
  stepsAsked = 0;
  updateRate();
  changed();
}
export function stepFrame() {
  if (page.paused) ++stepsAsked;
}

// Whether the module's next paint is held; a frame that runs is counted.
export function holdFrame() {
  if (page.paused && stepsAsked === 0) return true;
  if (page.paused) --stepsAsked;
  frameRun();
  return false;
}

// The frame-rate readout, in its own button: frames run over about the
// latest second (those held while paused not counted), shown four times a
// second while it is on.
const kRateWindowMilliseconds = 1000;
const frameRunTimes = new Float64Array(1024);  // a second's frames at any display's rate
let framesRun = 0;
let rateTimer = 0;
export let rateShown = false;
function frameRun() {
  frameRunTimes[framesRun++ % frameRunTimes.length] = performance.now();
}
function updateRate() {
  const readout = document.getElementById('readout');
  if (!rateShown || !readout) return;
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
  if (page.paused) readout.textContent = 'paused';
  else if (counted < 2 || last === first) readout.textContent = '– fps';
  else readout.textContent = ((counted - 1) * 1000 / (last - first)).toFixed(1) + ' fps';
}
export function showRate(on) {
  rateShown = on;
  clearInterval(rateTimer);
  if (on) {
    updateRate();
    rateTimer = setInterval(updateRate, 250);
  } else {
    const readout = document.getElementById('readout');
    if (readout) readout.textContent = 'fps';
  }
  changed();
}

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
export function frameStarted() {
  frameStart = performance.now();
  if (timeRendering) afterRendering.port2.postMessage(timedFrames);
}
export function frameEnded() {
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
