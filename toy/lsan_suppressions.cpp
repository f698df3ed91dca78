// Built into the toy only in the sanitizer build. libdbus, which SDL starts
// for the screen saver, keeps a buffer that LeakSanitizer reports at exit;
// it is the library's, allocated once, and nothing of ours. Only that
// library's allocations are excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
