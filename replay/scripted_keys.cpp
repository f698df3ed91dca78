#include "replay/scripted_keys.h"

#include "platform/win32.h"

namespace {
bool keyDown[256];
}  // namespace

void scriptedKeyDown(int virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey < 256) keyDown[virtualKey] = down;
}

void scriptedKeysReleaseAll() {
  for (bool& k : keyDown) k = false;
}

extern "C" SHORT WINAPI GetAsyncKeyState(int vKey) {
  if (vKey < 0 || vKey >= 256 || !keyDown[vKey]) return 0;
  return static_cast<SHORT>(-32768);  // only bit 15: down now
}
