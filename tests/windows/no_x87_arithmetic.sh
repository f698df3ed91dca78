#!/usr/bin/env bash
# The 32-bit build computes the picture with SSE2 only: no x87 arithmetic,
# whose 64-bit extended precision would round differently from x86-64. The
# x87 loads and stores that the 32-bit calling convention uses to return a
# double are exact and allowed; every x87 instruction that computes is not.
#   no_x87_arithmetic.sh OBJDUMP LIBRARY...
set -euo pipefail
objdump=$1
shift
pattern='[[:space:]]f(i?(add|sub|subr|mul|div|divr)p?[sl]?|sqrt|prem1?|rndint|scale|2xm1|yl2x(p1)?|p?tan|patan|sin|cos|sincos|xtract)[[:space:]]'
failures=0
for lib in "$@"; do
  # Function headers, then the offending instructions under them.
  hits=$("$objdump" -d --no-show-raw-insn "$lib" |
         awk -v pat="$pattern" '/^[0-9a-f]+ <.*>:$/ { fn = $2 } $0 ~ pat { print fn " " $0 }')
  if [ -n "$hits" ]; then
    echo "FAIL: x87 arithmetic in $lib:"
    echo "$hits" | head -20
    failures=$((failures + 1))
  else
    echo "ok: $(basename "$lib"): no x87 arithmetic"
  fi
done
echo "$failures failed"
[ "$failures" -eq 0 ]
