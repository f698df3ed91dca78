// A control's action on a click, and on a finger's or pen's lift over it:
// Chromium gives no click for a tap that follows a stroke on the picture
// within a third of a second or so (it takes the two for a double tap), and
// a user who draws and then taps Share at once must still get the link. The
// lift grants what a click does (full screen, the clipboard); the click
// that usually follows it is then not acted on again.
export function onActivate(element, action) {
  let lifted = false;
  element.addEventListener('pointerdown', () => {
    lifted = false;
  });
  element.addEventListener('pointerup', (e) => {
    if (e.pointerType === 'mouse' || e.button !== 0) return;
    // Touch holds the pointer to the control it pressed: a finger that
    // slid off before it lifted did not mean it.
    const r = element.getBoundingClientRect();
    if (e.clientX < r.left || e.clientX >= r.right || e.clientY < r.top || e.clientY >= r.bottom) return;
    lifted = true;
    action(e);
  });
  element.addEventListener('click', (e) => {
    if (lifted) {
      lifted = false;
      return;
    }
    action(e);
  });
}
