// The bar's controls, one row each in the bar's order: bar.js builds the
// bar, its keys and its pointer handling from these rows, and help.js the
// first visit's help. A row:
//
//   id         the element's id
//   label      its words, or a function giving them (asked again whenever
//              something shown in the bar changes)
//   title      its tooltip
//   kind       'button' (the default), or 'text': words only, no action
//   group      rows next to each other with the same group stay together
//              in the bar, in a box with that id
//   wide       a wider button, for words
//   touch      on touch screens only (elsewhere the keyboard has its key)
//   letter     a letter the toy polls: its button carries it as data-key
//   key        the key that works it: KeyboardEvent.key ('Enter', ' ', '.'),
//              or a letter (either case, or the key in a letter's place on
//              other scripts' keyboards); 'Ctrl+' before it asks for Ctrl
//              or Cmd, and without it the key works only without Ctrl, Cmd
//              and Alt
//   keyLabel   the key as the help names it, when not `key` itself
//   repeat     the key's repeat works it again (otherwise its first press)
//   press      on the button's press (a primary button, pen or finger going
//              down on it) and the key's going down
//   lift       on the button's release (wherever the pointer then is) and
//              the key's coming up; after a press only
//   tap        on a click or a finger's or pen's lift over the button, and
//              the key's going down (where there is no `press`)
//   panel      the id of a box the tap opens (before `tap`, which may fill
//              it); a [data-close] button in it closes it, and one panel
//              shows at a time
//   pressed    a function: whether it is on (aria-pressed)
//   paused     where it works while the toy is paused: true (the default),
//              false (disabled then) or 'only' (disabled unless paused)
//   stopped    it stays once the toy has stopped
//   replay     'key': its key works in a replay too; true: so does its
//              button, and a replay then shows the bar
//   help       the words after its key in the keyboard's help
//   touchHelp  the words in a touch screen's help, '{}' for its label
//
// The live toy's rows are made once the module is there: the letters and
// the limits are the module's (tarnelLimits() in web/main.cpp).
import {page} from './state.js';
import {pressLetter, releaseLetter, stopToy} from './keys.js';
import {setPaused, stepFrame, showRate, rateShown} from './frames.js';
import {radius, eraseOn, stepRadius, toggleErase} from './brush.js';
import {savePicture, fillShare} from './share.js';
import {goFullScreen, leaveFullScreen} from './layout.js';
import {toggleMap, mapOpen} from './map.js';

// A letter the toy polls: held while its button or key is down.
function letterRow(letter, more) {
  const vk = letter.charCodeAt(0);
  return {id: 'key-' + letter, label: letter, key: letter, touch: true, letter: true,
          press: () => pressLetter(vk), lift: () => releaseLetter(vk), ...more};
}

export function controlRows(limits) {
  return [
    ...Array.from(limits.presets, (letter) => letterRow(letter, {
      help: 'choose a preset (hold a moment)', touchHelp: 'Tap a letter for a preset'})),
    ...Array.from(limits.newNoise, (letter) => letterRow(letter, {
      wide: true, title: 'New noise', help: 'new noise', touchHelp: '{} for new noise'})),
    {id: 'stop', label: 'Stop', wide: true, touch: true, key: 'Escape', keyLabel: 'Esc', help: 'stop',
     tap: () => {
       leaveFullScreen();
       stopToy();
     }},
    {id: 'erase', label: 'Erase', wide: true, touch: true, title: 'A finger erases instead of painting',
     press: toggleErase, pressed: () => eraseOn, touchHelp: '{} to rub out'},
    {id: 'radius-down', group: 'brush', label: '−', title: 'Smaller brush (the mouse wheel over the picture)',
     press: () => stepRadius(-1)},
    {id: 'radius', group: 'brush', kind: 'text', label: () => 'brush ' + radius,
     title: 'The brush\'s radius, in cells'},
    {id: 'radius-up', group: 'brush', label: '+', title: 'Larger brush (the mouse wheel over the picture)',
     press: () => stepRadius(1)},
    {id: 'pause', label: () => (page.paused ? 'Resume' : 'Pause'), wide: true, title: 'Pause or resume (Space)',
     key: ' ', keyLabel: 'Space', help: 'pause', tap: () => setPaused(!page.paused), pressed: () => page.paused},
    {id: 'step', label: 'Step', wide: true, title: 'One frame while paused (.)', key: '.', repeat: true,
     help: 'one frame', paused: 'only', tap: stepFrame},
    {id: 'save', label: 'Save', wide: true, title: 'Save the picture as a PNG (Ctrl+S)', key: 'Ctrl+S',
     help: 'save', tap: savePicture, stopped: true, replay: 'key'},
    {id: 'map-button', label: 'Map', wide: true, title: 'The map of F and k: click to pick, wheel or drag to zoom (M)',
     key: 'M', help: 'map of F and k', tap: toggleMap, pressed: () => mapOpen, touchHelp: '{} to pick F and k'},
    {id: 'share-button', label: 'Share', wide: true, panel: 'share', tap: fillShare, stopped: true,
     touchHelp: '{} gives a link to what you see'},
    {id: 'full-screen', label: 'Full screen', wide: true, key: 'Enter', help: 'full screen', tap: goFullScreen,
     stopped: true, replay: 'key'},
    {id: 'readout', label: 'fps', wide: true, title: 'Frame rate, over the latest second (I)', key: 'I',
     help: 'frame rate', tap: () => showRate(!rateShown), pressed: () => rateShown},
  ];
}

// What the help says of the picture itself, before the controls.
export const helpLead = {
  keys: 'Drag or click on the picture to paint, the right button to erase, the wheel for the brush\'s size',
  touch: 'Paint with a finger on the picture',
};
