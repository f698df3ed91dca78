#include "saver/scr_arguments.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Decimal digits to the end (trailing blanks allowed); 0 when there are none
// or the number is out of range. Window handles have 32 significant bits,
// also in 64-bit processes.
uintptr_t parseHandle(const char* c) {
  uint64_t value = 0;
  bool digits = false;
  for (; *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    if (value > 0xFFFFFFFFull) return 0;
    digits = true;
  }
  while (isSpace(*c)) ++c;
  if (!digits || *c != '\0') return 0;
  return static_cast<uintptr_t>(value);
}

}  // namespace

ScrArguments parseScrArguments(const char* commandLine) {
  ScrArguments result = {ScrMode::kBad, 0};
  const char* c = commandLine != nullptr ? commandLine : "";
  while (isSpace(*c)) ++c;
  if (*c == '\0') {
    result.mode = ScrMode::kSettings;
    return result;
  }
  if (*c != '/' && *c != '-') return result;
  ++c;
  const char letter = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c + 32) : *c;
  if (letter == '\0') return result;
  ++c;
  // What follows the letter: nothing, or a handle after ':' or blanks.
  const char* rest = c;
  if (*rest == ':') {
    ++rest;
  } else if (*rest != '\0' && !isSpace(*rest)) {
    return result;  // "/sx" is no argument Windows gives
  }
  while (isSpace(*rest)) ++rest;
  const bool none = *rest == '\0';
  const uintptr_t window = none ? 0 : parseHandle(rest);
  if (!none && window == 0) return result;

  switch (letter) {
    case 's':
      if (none) result.mode = ScrMode::kSaver;
      break;
    case 'p':
      if (!none) result.mode = ScrMode::kPreview;
      break;
    case 'c':
      result.mode = ScrMode::kSettings;
      break;
    case 'a':
      result.mode = ScrMode::kPassword;
      break;
    default:
      break;
  }
  if (result.mode != ScrMode::kBad) result.window = window;
  return result;
}

const char* skipProgramName(const char* commandLine) {
  const char* c = commandLine != nullptr ? commandLine : "";
  while (isSpace(*c)) ++c;
  if (*c == '"') {
    ++c;
    while (*c != '\0' && *c != '"') ++c;
    if (*c == '"') ++c;
  } else {
    while (*c != '\0' && !isSpace(*c)) ++c;
  }
  return c;
}
