#!/usr/bin/env bash
# Links longer than a command line takes, as the page's Share makes them (up
# to 1 MiB), through --link - and --link-file: a link of exactly 1048576
# characters, with the newline an editor or echo leaves ("\n", "\r\n"),
# renders the same bytes as the same run given in a short form on the
# command line; one character more is refused in one line, writing nothing;
# and endless input is refused without being read to its end.
#   link_input_test.sh PATH/TO/tarnel-render
set -u
render=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-link-input.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
limit=1048576

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# One run: many strokes, each painting or erasing 800 points within its
# frame, and some keys. The long form spells every step of a stroke out
# ("zx1y0": the move set to one cell right, in the same frame); the short
# form says the same as "zZ" (the move changed by one cell right) and "zY799"
# (kept for 799 points more). The long link is padded with '&', which adds
# nothing, to exactly the limit.
python3 - "$work" "$limit" <<'EOF'
import sys
work, limit = sys.argv[1], int(sys.argv[2])
strokes = 250
frames = strokes + 5
long_entries, short_entries = ["0:P", "40-79:A", "150:Z"], ["0:P", "40-79:A", "150:Z"]
for k in range(strokes):
    mode = "e" if k % 7 == 3 else "p"
    head = "%d:%s%d.%d.%d." % (k + 1, mode, 1 + k % 4, (37 * k) % 256, (91 * k) % 256)
    long_entries.append(head + "zx1y0" * 800)
    short_entries.append(head + "zZzY799")
prefix = "http://localhost:8000/index.html#seed=77&frames=%d&keys=" % frames
link = prefix + ",".join(long_entries)
assert len(link) <= limit, len(link)
link += "&" * (limit - len(link))
open(work + "/long.link", "w").write(link)
open(work + "/short.keys", "w").write(",".join(short_entries))
open(work + "/frames", "w").write(str(frames))
EOF
[ "$(stat -c %s "$work/long.link")" -eq "$limit" ] || { echo "FAIL: the long link is not $limit bytes"; exit 1; }
frames=$(cat "$work/frames")
keys=$(cat "$work/short.keys")
echo "a link of $(stat -c %s "$work/long.link") characters, the same run in $((${#keys})) as --keys"

"$render" --seed 77 --frames "$frames" --keys "$keys" --surface "$work/by-keys.surface" \
  --fields "$work/by-keys.fields" || { echo "FAIL: the short form does not run"; exit 1; }
"$render" --link "http://localhost:8000/#seed=77&frames=$frames&keys=$keys" \
  --surface "$work/by-link.surface" || fail "the short form as a link does not run"
cmp -s "$work/by-keys.surface" "$work/by-link.surface" || fail "the short link runs another run"
# The strokes matter: without them the picture differs.
"$render" --seed 77 --frames "$frames" --keys 0:P,40-79:A,150:Z --surface "$work/plain.surface"
cmp -s "$work/by-keys.surface" "$work/plain.surface" && fail "the strokes changed nothing"

# The link of the limit, with each trailing newline, both ways in.
printf '%s\n' "$(cat "$work/long.link")" >"$work/lf.link"
printf '%s\r\n' "$(cat "$work/long.link")" >"$work/crlf.link"
for ending in long lf crlf; do
  rm -f "$work/out.surface" "$work/out.fields"
  "$render" --link - --surface "$work/out.surface" --fields "$work/out.fields" \
    <"$work/$ending.link" 2>"$work/err" || fail "--link - ($ending): $(head -c 300 "$work/err")"
  cmp -s "$work/out.surface" "$work/by-keys.surface" && cmp -s "$work/out.fields" "$work/by-keys.fields" ||
    fail "--link - ($ending) renders other bytes than --keys"
  rm -f "$work/out.surface"
  "$render" --link-file "$work/$ending.link" --surface "$work/out.surface" 2>"$work/err" ||
    fail "--link-file ($ending): $(head -c 300 "$work/err")"
  cmp -s "$work/out.surface" "$work/by-keys.surface" || fail "--link-file ($ending) renders other bytes than --keys"
done
echo "ok: a link of $limit characters, bare, with \\n and with \\r\\n, by --link - and --link-file"

# One character more, or a second newline (only one is dropped), or a link
# that does not end: refused, nothing written, and at once.
refused() {  # what, expected message, tarnel-render's arguments (stdin from $input)
  local what=$1 message=$2
  shift 2
  mkdir -p "$work/refused"
  local rc=0
  (cd "$work/refused" && timeout 60 "$render" "$@" --surface out.surface <"$input" 2>"$work/err") || rc=$?
  [ "$rc" -eq 2 ] || fail "$what: exit status $rc, expected 2"
  [ "$(cat "$work/err")" = "tarnel-render: $message" ] ||
    fail "$what: says '$(head -c 300 "$work/err")', expected 'tarnel-render: $message'"
  [ -z "$(ls -A "$work/refused")" ] || fail "$what: wrote $(ls -A "$work/refused")"
}
printf '%s&' "$(cat "$work/long.link")" >"$work/over.link"
printf '%s\n\n' "$(cat "$work/long.link")" >"$work/two-newlines.link"
input=$work/over.link refused "one character over, on standard input" \
  "--link -: the link on standard input is longer than $limit characters" --link -
input=/dev/null refused "one character over, in a file" \
  "--link-file: the link in '$work/over.link' is longer than $limit characters" \
  --link-file "$work/over.link"
input=$work/two-newlines.link refused "two newlines after the link" \
  "--link -: the link on standard input is longer than $limit characters" --link -

# Endless input: read up to the limit and no further.
start=$SECONDS
rc=0
yes 'http://localhost:8000/#seed=1' | timeout 60 "$render" --link - --surface "$work/never" \
  2>"$work/err" || rc=$?
[ "$rc" -eq 2 ] || fail "endless input: exit status $rc, expected 2 (124: still reading after a minute)"
grep -qxF "tarnel-render: --link -: the link on standard input is longer than $limit characters" \
  "$work/err" || fail "endless input: says '$(head -c 300 "$work/err")'"
[ -e "$work/never" ] && fail "endless input: wrote a file"
echo "ok: longer links and endless input refused ($((SECONDS - start)) s for the endless one)"

echo "$failures failures"
[ "$failures" -eq 0 ]
