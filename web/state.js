// What the page's modules share: what the page runs, whether the toy still
// runs and is paused, the WebAssembly module once it is there and the limits
// it hands over; and a word to whoever shows any of it that it changed.

export const page = {
  mode: 'starting',   // then 'live' (the toy) or 'replay' (a link)
  running: true,      // false once the toy has stopped (Escape, Stop)
  toyStarted: false,  // the toy's recorder and functions are there
  paused: false,      // the live toy holds its frames
  module: null,       // the module's object, from its script's start
  limits: null,       // tarnelLimits() of the module, for the live toy
  replaySeed: 0,      // the seed a replay runs
};

// Whether the pointer paints: the live toy, started and not stopped.
export function painting() {
  return page.toyStarted && page.running && page.mode === 'live';
}

const watchers = [];
export function onChange(watcher) {
  watchers.push(watcher);
}
// Something shown in the bar changed (paused, the brush's radius, ...).
export function changed() {
  for (const watcher of watchers) watcher();
}
