#!/usr/bin/env bash
# Every man page of ours, as installed (gzipped, version filled in), read the
# way users read it: `man --warnings -l` in an 80-column terminal. Any
# warning of man or groff fails, and so does a line wider than the terminal
# (groff does not warn of those in no-fill blocks such as the examples).
#   man_pages_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1 build=$2
source "$(dirname "$0")/lib.sh"
failures=0
width=80
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# The pages: each program's folder holds its own, and each is built.
mapfile -t sources < <(cd "$source_dir" && find toy saver render_cli web -maxdepth 1 -type f \
                         -name '*.[1-9]' 2>/dev/null | LC_ALL=C sort)
[ "${#sources[@]}" -gt 0 ] || { echo "FAIL: no man page in the source tree"; exit 1; }
for source in "${sources[@]}"; do
  page="$build/packaging/man/$(basename "$source").gz"
  if [ ! -f "$page" ]; then
    fail "$source was not built into $page"
    continue
  fi
  if ! MANWIDTH=$width man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings.txt"; then
    fail "man -l $(basename "$page") failed: $(cat "$work/warnings.txt")"
    continue
  fi
  if [ -s "$work/warnings.txt" ]; then
    fail "$(basename "$page") at $width columns:"
    sed 's/^/    /' "$work/warnings.txt"
  fi
  wide=0
  while IFS= read -r line; do
    if [ "${#line}" -gt "$width" ]; then
      [ "$wide" -gt 0 ] || fail "$(basename "$page") has lines wider than $width columns:"
      wide=$((wide + 1))
      echo "    ${#line}: $line"
    fi
  done <"$work/page.txt"
  echo "$(basename "$page"): $(wc -l <"$work/page.txt") lines at $width columns," \
       "$(wc -l <"$work/warnings.txt") warnings, $wide too wide"
done
echo "$failures failed"
[ "$failures" -eq 0 ]
