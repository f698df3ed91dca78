#!/usr/bin/env bash
# The plain module is what browsers without WebAssembly SIMD load: a single
# SIMD instruction anywhere in it would make the whole module fail there. The
# SIMD module must hold its kernels. Checked by validating each module with
# every feature but SIMD (Binaryen's wasm-opt).
#   simd_split.sh WASM_OPT PLAIN.wasm SIMD.wasm
set -euo pipefail
wasm_opt=$1
plain=$2
simd=$3
if ! "$wasm_opt" --all-features --disable-simd "$plain" -o /dev/null; then
  echo "FAIL: $plain does not validate without SIMD" >&2
  exit 1
fi
if "$wasm_opt" --all-features --disable-simd "$simd" -o /dev/null 2>/dev/null; then
  echo "FAIL: $simd validates without SIMD: it holds no SIMD kernels" >&2
  exit 1
fi
echo "$plain needs no SIMD; $simd needs it"
