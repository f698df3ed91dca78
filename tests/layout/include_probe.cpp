// One include, compiled with the include directories of one layer's target
// (tests/layout/CMakeLists.txt): whether it builds says whether that layer
// can reach the header.
#include TARNEL_PROBE_HEADER

int tarnelIncludeProbe() { return 0; }
