// A keyboard that is only ever what the caller says: the GetAsyncKeyState of
// the headless renderer and the tests, so that runs are repeatable.
#pragma once

void scriptedKeyDown(int virtualKey, bool down);
void scriptedKeysReleaseAll();
