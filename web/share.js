// What the page hands out and says: the Share link, the saved picture, and
// messages.
import {page} from './state.js';
import {onActivate} from './activate.js';
import {showNote} from './layout.js';
import {mapPicture} from './map.js';

const root = document.documentElement;
const canvas = document.getElementById('tarnel');
const message = document.getElementById('message');
const shareText = document.querySelector('#share .text');
const shareLink = document.getElementById('share-link');

// Text, never markup: it may quote the link.
export function showMessage(text, command) {
  message.textContent = text;
  if (command) {
    const code = document.createElement('code');
    code.textContent = command;
    message.appendChild(code);
  }
  message.hidden = false;
  document.getElementById('progress').hidden = true;
  showNote(document.getElementById('help'), false);
}

// Save: a PNG of the canvas, the 256 x 256 picture on screen, named with
// the seed and the frame it shows (the frames run, as in a Share link);
// tarnel-render --png writes the same pixels for that link.
// While the Map view shows, its map's cells instead, named as its link.
export function savePicture() {
  const module = page.module;
  if (!module || page.mode === 'starting') return;
  const live = page.mode === 'live';
  const map = mapPicture();
  const seed = map ? map.seed : live ? module._tarnelLiveSeed() : page.replaySeed;
  const frame = map ? map.frame : live ? module._tarnelLiveFrames() : Number(root.dataset.frame || 0);
  // The canvas is copied now, encoded later.
  (map ? map.canvas : canvas).toBlob((blob) => {
    if (!blob) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = (map ? 'tarnel-map-seed' : 'tarnel-seed') + seed + '-frame' + frame + '.png';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }, 'image/png');
}

// The Share panel's words, once it shows: a link to the frame on screen,
// in the fragment, which no server sees however long the schedule, selected
// ready to copy.
export function fillShare() {
  const module = page.module;
  if (!module) return;
  const fragment = module.UTF8ToString(module._tarnelShareLink());
  if (fragment === '') {
    shareText.textContent = 'This session is more than a link holds: over ' + page.limits.linkKeyChanges +
        ' changes of the held keys, or over a megabyte of keys and strokes.';
    shareLink.value = '';
  } else {
    const frames = /&frames=(\d+)/.exec(fragment)[1];
    shareText.textContent = 'A link to frame ' + frames + ' of this run, as it is on screen now:';
    shareLink.value = location.origin + location.pathname + fragment;
  }
  shareLink.select();
}

onActivate(document.getElementById('share-copy'), () => {
  shareLink.select();
  if (navigator.clipboard) navigator.clipboard.writeText(shareLink.value).catch(() => {});
});
