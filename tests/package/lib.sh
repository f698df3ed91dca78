# Sourced by the package tests. Helpers that read what CPack built.

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Width and height of a PNG, from its IHDR chunk.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
  # shellcheck disable=SC2086
  set -- $bytes
  echo "$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 ))x$(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 ))"
}

# Builds the package of BUILD_DIR with GENERATOR into OUT_DIR, quietly unless
# it fails.
cpack_into() {
  local build=$1 generator=$2 out=$3
  if ! cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "FAIL: cpack -G $generator failed"
    exit 1
  fi
}
