// The first visit's help: the bar's controls in words, one line for a
// keyboard and one for a touch screen, built from the control table. It
// shows for a few seconds, or until the first key, stroke or control; once
// it is touched, scrolled or wheeled it stays until one of those, since
// someone is reading it.
import {showNote} from './layout.js';

const help = document.getElementById('help');
const kShownMilliseconds = 6000;
const kFadeMilliseconds = 600;  // its opacity's transition in index.html
let timer = 0;

// The words of the rows with `help` (after their key) or `touchHelp` ('{}'
// standing for the label, in bold), in the table's order, each an item of
// its own: several to a line where the note is wide, one where it is narrow.
// Neighbours with the same words share them: the preset letters are one.
export function buildHelp(rows, lead) {
  const make = (tag, className, ...parts) => {
    const element = document.createElement(tag);
    if (className) element.className = className;
    element.append(...parts);
    return element;
  };
  const keyed = [];
  const touched = [];
  for (const row of rows) {
    if (row.help && row.key) {
      const last = keyed.at(-1);
      if (last && last.help === row.help) last.keys.push(row.keyLabel || row.key);
      else keyed.push({help: row.help, keys: [row.keyLabel || row.key]});
    }
    if (row.touchHelp && (touched.length === 0 || touched.at(-1).touchHelp !== row.touchHelp)) touched.push(row);
  }
  const keys = make('span', 'keys', make('span', 'item', lead.keys),
                    ...keyed.map((k) => make('span', 'item', make('kbd', '', k.keys.join(' ')), ' ' + k.help)));
  const touch = make('span', 'touch', make('span', 'item', lead.touch), ...touched.map((row) => {
    const [before, after] = row.touchHelp.split('{}');
    return make('span', 'item', ...(after === undefined ? [before] : [before, make('b', '', row.label), after]));
  }));
  help.replaceChildren(keys, touch);
}

export function showHelp() {
  help.classList.remove('gone');
  showNote(help, true);
  clearTimeout(timer);
  timer = setTimeout(hideHelp, kShownMilliseconds);
}

const fading = () => help.classList.contains('gone');

export function hideHelp() {
  if (help.hidden || fading()) return;
  clearTimeout(timer);
  help.classList.add('gone');
  // Gone from its place (the bar, where it had to go there) once faded.
  timer = setTimeout(() => showNote(help, false), kFadeMilliseconds);
}

for (const type of ['pointerdown', 'wheel', 'scroll']) {
  help.addEventListener(type, () => {
    if (!fading()) clearTimeout(timer);
  }, {passive: true});
}
