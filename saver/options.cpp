#include "saver/options.h"

#include <cstdio>
#include <cstring>

const char kSaverUsage[] =
    "usage: tarnel-saver [--root | --window-id ID] [--delay MICROSECONDS] [--cycle SECONDS]\n"
    "       tarnel-saver --help | --version\n"
    "Tarnel's reaction-diffusion picture as an XScreenSaver hack.\n"
    "  --root              draw into $XSCREENSAVER_WINDOW, or the root window without it\n"
    "  --window-id ID      draw into the X window ID (decimal, or hexadecimal with 0x)\n"
    "  --delay US          microseconds from one frame to the next (default 16666,\n"
    "                      about 60 frames per second; 0: no cap; at most 10000000;\n"
    "                      rounded to milliseconds, below 10000 taken as 10000)\n"
    "  --cycle SECONDS     a new random preset every SECONDS (default 30; 0: never)\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "Without --root or --window-id it draws into $XSCREENSAVER_WINDOW when that is set,\n"
    "else into a window of its own. A picture that has gone flat gets fresh noise.\n"
    "SIGTERM, SIGINT or the window's destruction end it with exit code 0.\n";

namespace {

constexpr unsigned long kMaxDelay = 10000000;  // 10 s
constexpr unsigned long kMaxCycle = 86400;     // a day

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
  options->help = false;
  options->version = false;
  error[0] = '\0';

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
    if (keyLength >= sizeof key) {
      std::snprintf(error, errorSize, "unknown option '%s' (see --help)", arg);
      return false;
    }
    std::memcpy(key, name, keyLength);
    key[keyLength] = '\0';

    const bool takesValue = std::strcmp(key, "window-id") == 0 || std::strcmp(key, "delay") == 0 ||
                            std::strcmp(key, "cycle") == 0;
    const bool flag = std::strcmp(key, "root") == 0 || std::strcmp(key, "help") == 0 ||
                      std::strcmp(key, "h") == 0 || std::strcmp(key, "version") == 0;
    if (!takesValue && !flag) {
      std::snprintf(error, errorSize, "unknown option '%s' (see --help)", arg);
      return false;
    }
    if (flag && equals != nullptr) {
      std::snprintf(error, errorSize, "option '--%s' takes no value", key);
      return false;
    }
    if (flag) {
      if (key[0] == 'r') {
        if (options->target == SaverTarget::kWindowId) {
          std::snprintf(error, errorSize, "--root and --window-id exclude each other");
          return false;
        }
        options->target = SaverTarget::kRoot;
      } else if (key[0] == 'v') {
        options->version = true;
      } else {
        options->help = true;
      }
      continue;
    }
    const char* value = equals != nullptr ? equals + 1 : nullptr;
    if (value == nullptr) {
      if (i + 1 >= argc) {
        std::snprintf(error, errorSize, "option '--%s' needs a value", key);
        return false;
      }
      value = argv[++i];
    }
    unsigned long number = 0;
    if (std::strcmp(key, "window-id") == 0) {
      if (!parseWindowId(value, &number)) {
        std::snprintf(error, errorSize, "--window-id: '%s' is not a window id", value);
        return false;
      }
      if (options->target == SaverTarget::kRoot) {
        std::snprintf(error, errorSize, "--root and --window-id exclude each other");
        return false;
      }
      options->target = SaverTarget::kWindowId;
      options->windowId = number;
    } else if (std::strcmp(key, "delay") == 0) {
      if (!parseCount(value, kMaxDelay, &number)) {
        std::snprintf(error, errorSize, "--delay: '%s' is not a number of microseconds from 0 to %lu",
                      value, kMaxDelay);
        return false;
      }
      options->settings.delayMicroseconds = static_cast<uint32_t>(number);
    } else {
      if (!parseCount(value, kMaxCycle, &number)) {
        std::snprintf(error, errorSize, "--cycle: '%s' is not a number of seconds from 0 to %lu",
                      value, kMaxCycle);
        return false;
      }
      options->settings.cycleSeconds = static_cast<uint32_t>(number);
    }
  }
  return true;
}
