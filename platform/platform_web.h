// What a program in a browser page needs from the browser backend besides
// platform.h: how the page hands it keys, and a wait for the next frame.
#pragma once

// A key event from the page, as web/keys.js packs it: the virtual-key
// code in the low byte, then these flags.
constexpr int kWebKeyDown = 0x100;
constexpr int kWebKeyAlt = 0x200;
// A letter's press, by its button or its key: held for at least the next
// frame's poll, however soon it is let go, so that a quick tap counts as a
// held letter.
constexpr int kWebKeyForAFrame = 0x400;

// Gives the browser its thread until the next animation frame.
void webWaitFrame();
// The picture shown next is only shown again, with no frame run: a letter's
// press stays held until a frame that polls the keys.
void webFrameHeld();
// The document's title follows platformSetTitle at most once a second (each
// change goes to the browser's window, which costs several frames of the
// effect); this shows the latest one now, as a program does before it ends.
void webFlushTitle();
