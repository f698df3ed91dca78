// Process entry outside Windows: the toy ignores its command line, and there
// is no start-up information to supply a show command.
#include "shell/window.h"

int main() {
  static char emptyCommandLine[] = "";
  return WinMain(nullptr, nullptr, emptyCommandLine, SW_SHOWDEFAULT);
}
