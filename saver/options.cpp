#include "saver/options.h"

#include <cstdio>
#include <cstring>

const char kSaverUsage[] =
    "usage: tarnel-saver [--root] [--window-id ID] [--delay MICROSECONDS] [--cycle SECONDS]\n"
    "       tarnel-saver --add-to-xscreensaver | --help | --version\n"
    "Tarnel's reaction-diffusion picture as an XScreenSaver hack.\n"
    "  --root              draw into $XSCREENSAVER_WINDOW, or the root window without it\n"
    "  --window-id ID      draw into the X window ID (decimal, or hexadecimal with 0x);\n"
    "                      it wins over --root\n"
    "  --delay US          microseconds from one frame to the next, 0 to 10000000\n"
    "                      (default 16666, about 60 frames a second); rounded to\n"
    "                      milliseconds, below 10000 taken as 10000 (100 frames a second)\n"
    "  --cycle SECONDS     a new random preset every SECONDS (default 30; 0: never)\n"
    "  --fps               accepted for XScreenSaver; draws nothing over the picture\n"
    "                      (a window of its own shows the frame rate in its title)\n"
    "  --add-to-xscreensaver\n"
    "                      list it as \"Tarnel\" in ~/.xscreensaver, where\n"
    "                      xscreensaver-settings shows it, and exit\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "It also takes the options every XScreenSaver hack takes: --display NAME, --window,\n"
    "--no-fps, --install, --noinstall, --mono, --pair and --visual NAME (all but\n"
    "--display and --window without effect).\n"
    "Without --root or --window-id it draws into $XSCREENSAVER_WINDOW when that is set,\n"
    "else into a window of its own. A picture that has died out or stopped changing\n"
    "gets fresh noise. SIGTERM, SIGINT and SIGHUP close its window and end it by that\n"
    "same signal, as XScreenSaver expects of its hacks.\n"
    "Exit codes: 0 done (the window was destroyed, or --add-to-xscreensaver listed\n"
    "it or found it listed); 1 no display, no such window, the X server went away,\n"
    "or --add-to-xscreensaver left ~/.xscreensaver alone (one line says why);\n"
    "2 a bad command line.\n";

namespace {

constexpr unsigned long kMaxDelay = 10000000;  // 10 s
constexpr unsigned long kMaxCycle = 86400;     // a day

enum class Option {
  kRoot,
  kWindow,
  kWindowId,
  kDelay,
  kCycle,
  kFps,
  kNoFps,
  kDisplay,
  kHelp,
  kVersion,
  kAddToList,
  kIgnored,       // an option of every hack that means nothing here
  kIgnoredValue,  // the same, with a value
};

struct OptionName {
  const char* name;
  Option option;
  bool takesValue;
};

const OptionName kOptions[] = {
    {"root", Option::kRoot, false},
    {"window", Option::kWindow, false},
    {"window-id", Option::kWindowId, true},
    {"delay", Option::kDelay, true},
    {"cycle", Option::kCycle, true},
    {"fps", Option::kFps, false},
    {"no-fps", Option::kNoFps, false},
    {"display", Option::kDisplay, true},
    {"help", Option::kHelp, false},
    {"h", Option::kHelp, false},
    {"version", Option::kVersion, false},
    {"add-to-xscreensaver", Option::kAddToList, false},
    // Colour maps, visuals and a test mode of XScreenSaver's own hacks: it
    // always draws in colour, in the window's own visual.
    {"install", Option::kIgnored, false},
    {"noinstall", Option::kIgnored, false},
    {"mono", Option::kIgnored, false},
    {"pair", Option::kIgnored, false},
    {"visual", Option::kIgnoredValue, true},
};

// Decimal digits only, no sign, at most `max`.
bool parseCount(const char* text, unsigned long max, unsigned long* value) {
  if (*text == '\0') return false;
  unsigned long v = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(*c - '0');
    if (v > max) return false;
  }
  *value = v;
  return true;
}

// The option's name without its one or two dashes; nullptr for a non-option.
const char* optionName(const char* arg) {
  if (arg[0] != '-' || arg[1] == '\0') return nullptr;
  return arg[1] == '-' ? arg + 2 : arg + 1;
}

const OptionName* findOption(const char* key) {
  for (const OptionName& o : kOptions) {
    if (std::strcmp(o.name, key) == 0) return &o;
  }
  return nullptr;
}

}  // namespace

bool parseWindowId(const char* text, unsigned long* id) {
  unsigned long v = 0;
  const char* c = text;
  const bool hex = c[0] == '0' && (c[1] == 'x' || c[1] == 'X');
  if (hex) c += 2;
  if (*c == '\0') return false;
  for (; *c != '\0'; ++c) {
    int digit;
    if (*c >= '0' && *c <= '9') {
      digit = *c - '0';
    } else if (hex && *c >= 'a' && *c <= 'f') {
      digit = *c - 'a' + 10;
    } else if (hex && *c >= 'A' && *c <= 'F') {
      digit = *c - 'A' + 10;
    } else {
      return false;
    }
    v = v * (hex ? 16u : 10u) + static_cast<unsigned long>(digit);
    if (v > 0xFFFFFFFFul) return false;
  }
  if (v == 0) return false;
  *id = v;
  return true;
}

bool parseSaverOptions(int argc, const char* const* argv, SaverOptions* options, char* error,
                       size_t errorSize) {
  options->settings.delayMicroseconds = kDefaultDelayMicroseconds;
  options->settings.cycleSeconds = kDefaultCycleSeconds;
  options->target = SaverTarget::kDefault;
  options->windowId = 0;
  options->display = nullptr;
  options->fps = false;
  options->help = false;
  options->version = false;
  options->addToList = false;
  error[0] = '\0';

  bool root = false;  // --root or --window, whichever came last
  int others = 0;     // options besides --add-to-xscreensaver
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* name = optionName(arg);
    if (name == nullptr) {
      std::snprintf(error, errorSize, "unexpected argument '%s' (see --help)", arg);
      return false;
    }
    // name[=value]
    char key[32];
    const char* equals = std::strchr(name, '=');
    const size_t keyLength = equals != nullptr ? static_cast<size_t>(equals - name)
                                               : std::strlen(name);
    const OptionName* option = nullptr;
    if (keyLength < sizeof key) {
      std::memcpy(key, name, keyLength);
      key[keyLength] = '\0';
      option = findOption(key);
    }
    if (option == nullptr) {
      std::snprintf(error, errorSize, "unknown option '%s' (see --help)", arg);
      return false;
    }
    if (!option->takesValue && equals != nullptr) {
      std::snprintf(error, errorSize, "option '--%s' takes no value", key);
      return false;
    }
    const char* value = equals != nullptr ? equals + 1 : nullptr;
    if (option->takesValue && value == nullptr) {
      if (i + 1 >= argc) {
        std::snprintf(error, errorSize, "option '--%s' needs a value", key);
        return false;
      }
      value = argv[++i];
    }
    if (option->option != Option::kAddToList) ++others;

    unsigned long number = 0;
    switch (option->option) {
      case Option::kRoot:
        root = true;
        break;
      case Option::kWindow:
        root = false;
        break;
      case Option::kWindowId:
        if (!parseWindowId(value, &number)) {
          std::snprintf(error, errorSize, "--window-id: '%s' is not a window id", value);
          return false;
        }
        options->windowId = number;
        break;
      case Option::kDelay:
        if (!parseCount(value, kMaxDelay, &number)) {
          std::snprintf(error, errorSize,
                        "--delay: '%s' is not a number of microseconds from 0 to %lu", value,
                        kMaxDelay);
          return false;
        }
        options->settings.delayMicroseconds = static_cast<uint32_t>(number);
        break;
      case Option::kCycle:
        if (!parseCount(value, kMaxCycle, &number)) {
          std::snprintf(error, errorSize, "--cycle: '%s' is not a number of seconds from 0 to %lu",
                        value, kMaxCycle);
          return false;
        }
        options->settings.cycleSeconds = static_cast<uint32_t>(number);
        break;
      case Option::kFps:
        options->fps = true;
        break;
      case Option::kNoFps:
        options->fps = false;
        break;
      case Option::kDisplay:
        if (value[0] == '\0') {
          std::snprintf(error, errorSize, "--display: the display name is empty");
          return false;
        }
        options->display = value;
        break;
      case Option::kHelp:
        options->help = true;
        break;
      case Option::kVersion:
        options->version = true;
        break;
      case Option::kAddToList:
        options->addToList = true;
        break;
      case Option::kIgnored:
      case Option::kIgnoredValue:
        break;
    }
  }
  if (options->addToList && others > 0) {
    std::snprintf(error, errorSize, "--add-to-xscreensaver takes no other option");
    return false;
  }
  // The settings dialog adds its preview's window to the command that the
  // daemon runs with --root: the window given wins.
  if (options->windowId != 0) {
    options->target = SaverTarget::kWindowId;
  } else if (root) {
    options->target = SaverTarget::kRoot;
  }
  return true;
}
