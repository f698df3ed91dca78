// The bar, its keys and its panels, built from the control table
// (controls.js): each row's button and the way a press, a lift, a tap and
// its key work it; which rows show and work, by what runs (the live toy,
// paused or stopped, or a replay); the keys no row takes, for the toy.
import {page, onChange} from './state.js';
import {onActivate} from './activate.js';
import {virtualKey, queueKey, releaseAll} from './keys.js';
import {buildHelp, hideHelp} from './help.js';
import {leaveFullScreen} from './layout.js';

const controls = document.getElementById('controls');
let built = [];  // {row, element} in the table's order

// Whether a row works now; shown also needs the bar to be shown.
function works(row) {
  if (page.mode === 'replay') return row.replay === 'key' || row.replay === true;
  if (page.mode !== 'live') return false;
  if (!page.running) return row.stopped === true;
  if (row.paused === 'only') return page.paused;
  return row.paused !== false || !page.paused;
}

function act(row, what, e) {
  if (!works(row)) return;
  if (what === 'tap' && row.panel) openPanel(row.panel);
  row[what](e);
  refresh();
}

function openPanel(id) {
  for (const {row} of built) {
    if (row.panel && row.panel !== id) document.getElementById(row.panel).hidden = true;
  }
  document.getElementById(id).hidden = false;
}

function wire(row, element) {
  // Enter, Space and the letters stay with the page and the toy: no button
  // takes the focus, by the keyboard or by a click.
  element.tabIndex = -1;
  element.addEventListener('mousedown', (e) => e.preventDefault());
  element.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();  // no focus, no text selection, no emulated mouse
    hideHelp();
  });
  if (row.press) {
    // On the press: taps in quick succession are each one, where a browser
    // may take the second of two for a double tap and give no click. A row
    // with a lift holds until the pointer lets go or leaves.
    let down = false;
    element.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || down) return;
      down = row.lift !== undefined;
      if (down) element.classList.add('down');
      act(row, 'press', e);
    });
    const release = (e) => {
      if (!down) return;
      down = false;
      element.classList.remove('down');
      row.lift(e);
    };
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) element.addEventListener(type, release);
  }
  if (row.tap) onActivate(element, (e) => act(row, 'tap', e));
}

// Builds the bar and the help from the rows; the bar shows once the page
// says so (showBar).
export function buildBar(rows, helpLead) {
  const buttons = document.createElement('div');
  buttons.className = 'buttons';
  built = [];
  for (const row of rows) {
    const element = document.createElement(row.kind === 'text' ? 'span' : 'button');
    element.id = row.id;
    if (row.title) element.title = row.title;
    if (row.letter) element.dataset.key = row.key;
    if (row.wide) element.classList.add('wide');
    if (row.touch) element.classList.add('touch-only');
    let parent = buttons;
    if (row.group) {
      parent = buttons.lastElementChild;
      if (parent === null || parent.id !== row.group) {
        parent = document.createElement('span');
        parent.id = row.group;
        parent.className = 'group';
        buttons.append(parent);
      }
    }
    parent.append(element);
    if (row.kind !== 'text') wire(row, element);
    built.push({row, element});
  }
  controls.replaceChildren(buttons);
  for (const {row} of built) {
    if (!row.panel) continue;
    for (const close of document.getElementById(row.panel).querySelectorAll('[data-close]')) {
      close.tabIndex = -1;
      onActivate(close, () => {
        document.getElementById(row.panel).hidden = true;
      });
    }
  }
  buildHelp(rows, helpLead);
  refresh();
}

// Labels, on and off, enabled and shown, as things stand.
export function refresh() {
  for (const {row, element} of built) {
    if (typeof row.label === 'function') element.textContent = row.label();
    else if (element.textContent === '') element.textContent = row.label;
    if (row.pressed) element.setAttribute('aria-pressed', String(row.pressed()));
    const shown = page.mode === 'replay' ? row.replay === true : page.running || row.stopped === true;
    element.hidden = !shown;
    if (element.tagName === 'BUTTON') element.disabled = shown && !works(row);
  }
  for (const group of controls.querySelectorAll('.group')) {
    group.hidden = [...group.children].every((child) => child.hidden);
  }
}
onChange(refresh);

export function showBar() {
  refresh();
  controls.hidden = !built.some(({element}) => !element.hidden);
}

// Whether a key event is a row's key, as its `key` says; Ctrl, Cmd and Alt
// are weighed only when `modifiers` (a key's release counts with any).
function keyOf(row, e, modifiers = true) {
  const [, ctrl, key] = /^(Ctrl\+)?(.+)$/.exec(row.key);
  if (modifiers && (ctrl ? !(e.ctrlKey || e.metaKey) || e.altKey : e.ctrlKey || e.metaKey || e.altKey)) return false;
  return /^[A-Z]$/.test(key) ? virtualKey(e) === key.charCodeAt(0) : e.key === key;
}

// Keys typed into a field that takes text are the field's.
function typing(e) {
  const t = e.target;
  if (!(t instanceof HTMLElement)) return false;
  if (t.isContentEditable || t.tagName === 'TEXTAREA') return !t.readOnly;
  return t.tagName === 'INPUT' && !t.readOnly && /^(text|number|search|email|url|tel|password)$/.test(t.type);
}

addEventListener('keydown', (e) => {
  hideHelp();
  if (e.key === 'Escape') leaveFullScreen();
  if (typing(e)) return;
  const found = built.find(({row}) => row.key && works(row) && keyOf(row, e));
  if (found) {
    e.preventDefault();
    const {row} = found;
    if (!e.repeat || row.repeat) act(row, row.press ? 'press' : 'tap', e);
    return;
  }
  // A letter with Ctrl, Cmd or Alt is a shortcut of the browser's or the
  // system's (Ctrl+C in the Share panel, Ctrl+Z), never the toy's.
  const vk = virtualKey(e);
  if (vk >= 0x41 && vk <= 0x5A && (e.ctrlKey || e.metaKey || e.altKey)) return;
  queueKey(vk, true, e.altKey);
});
addEventListener('keyup', (e) => {
  const found = built.find(({row}) => row.key && keyOf(row, e, false));
  if (found) {
    if (found.row.lift) found.row.lift(e);
    return;
  }
  queueKey(virtualKey(e), false, e.altKey);
});
addEventListener('blur', releaseAll);
