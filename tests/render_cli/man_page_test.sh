#!/usr/bin/env bash
# tarnel-render(1) against the program it describes, read as a user reads it
# (`man -l`, UTF-8):
#   options   the page's SYNOPSIS and its OPTIONS, group by group (what to
#             run, what to write, other options), name for name and in order,
#             against the usage and options of --help, which the program
#             prints from its table of outputs;
#   examples  every example of EXAMPLES is one sentence and the command it
#             describes, and the command, as printed at 80 columns, runs in a
#             folder of its own with `tarnel-render` being this build's.
#   man_page_test.sh options|examples PATH/TO/tarnel-render SOURCE_DIR
set -u
what=$1
render=$(realpath "$2")
page=$3/render_cli/tarnel-render.1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-man-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The page as man shows it; wide, so that no heading wraps.
man_text() { MANWIDTH=$1 man -l "$page" 2>"$work/man.err"; }

# "NAME VALUE" per option heading, "## GROUP" per group, in order.
# From --help: groups are the lines "Group name:" or "Group name (...):".
help_listing() {
  "$render" --help | awk '
    /^[A-Z][^ ].*:$/ { sub(/ \(.*/, ""); sub(/:$/, ""); print "## " $0; next }
    /^  --/ { v = ($2 ~ /^[A-Z][A-Za-z]*$/) ? " " $2 : ""; print $1 v }'
}
# From the page: the subsections of OPTIONS and their option headings.
man_listing() {
  man_text 200 | awk '
    /^[A-Z]/ { inside = ($0 == "OPTIONS"); next }
    !inside { next }
    /^   [^ ]/ { sub(/^ +/, ""); print "## " $0; next }
    /^       -/ { sub(/,$/, "", $1); v = ($2 ~ /^[A-Z][A-Za-z]*$/) ? " " $2 : ""; print $1 v }'
}

# One line per form of a synopsis: each begins with the program's name, and
# the lines after it until the next are its own; spaces made single.
forms() {
  awk '$1 == "tarnel-render" { if (form != "") print form; form = "" }
       { $1 = $1; form = form (form != "" ? " " : "") $0 }
       END { if (form != "") print form }'
}

check_options() {
  help_listing >"$work/help.list"
  man_listing >"$work/man.list"
  [ -s "$work/man.err" ] && fail "man: $(cat "$work/man.err")"
  grep -q '^--video' "$work/help.list" && grep -q '^--png' "$work/help.list" ||
    echo "note: this build lacks an output; the page is held to the outputs it has"
  # The page may have groups of its own without options (Output files); each
  # group of --help must be there with the same options, and every option
  # the page lists must be in --help, unless this build lacks it.
  awk '/^## / { group = $0; next } { print group "|" $0 }' "$work/help.list" >"$work/help.pairs"
  awk '/^## / { group = $0; next } { print group "|" $0 }' "$work/man.list" >"$work/man.pairs"
  if ! grep -q . "$work/help.pairs"; then
    fail "--help lists no options"
  fi
  local missing
  missing=$(grep -vxF -f "$work/man.pairs" "$work/help.pairs")
  [ -z "$missing" ] || fail "--help has options the page does not, or in another group: $missing"
  local extra name
  while IFS= read -r extra; do
    name=${extra#*|}
    name=${name%% *}
    if (cd "$work" && "$render" --seed 1 "$name" x 2>&1 | grep -q 'not available in this build'); then
      continue
    fi
    fail "the page has an option --help does not, or in another group: $extra"
  done < <(grep -vxF -f "$work/help.pairs" "$work/man.pairs")
  # The same order: the page's list, cut to what --help has, is --help's.
  grep -xF -f "$work/help.pairs" "$work/man.pairs" >"$work/man.kept"
  cmp -s "$work/man.kept" "$work/help.pairs" ||
    fail "the page lists the options in another order than --help: $(diff "$work/help.pairs" "$work/man.kept" | tr '\n' ' ')"
  echo "options: $(wc -l <"$work/help.pairs") in --help, $(wc -l <"$work/man.pairs") on the page"

  # SYNOPSIS: the same words as the usage, form by form.
  "$render" --help | awk '/^$/ { exit } { sub(/^usage: /, ""); print }' | forms >"$work/usage.forms"
  man_text 200 | awk '/^[A-Z]/ { inside = ($0 == "SYNOPSIS"); next } inside && NF' |
    forms >"$work/synopsis.forms"
  cmp -s "$work/usage.forms" "$work/synopsis.forms" ||
    fail "SYNOPSIS differs from the usage of --help: $(diff "$work/usage.forms" "$work/synopsis.forms" | tr '\n' ' ')"
  echo "synopsis: $(wc -l <"$work/usage.forms") forms"
}

check_examples() {
  man_text 80 | awk '/^[A-Z]/ { inside = ($0 == "EXAMPLES"); next } inside' >"$work/examples.txt"
  [ -s "$work/examples.txt" ] || { fail "the page has no EXAMPLES"; return; }
  # Paragraphs: text at the page's margin (7 spaces) or a command (14).
  awk -v out="$work/block" '
    NF == 0 { if (kind) n++; kind = ""; next }
    {
      k = ($0 ~ /^              /) ? "command" : "text"
      if (kind && k != kind) n++
      kind = k
      file = sprintf("%s.%02d.%s", out, n, k)
      line = $0
      if (k == "command") sub(/^              /, "", line); else sub(/^ +/, "", line)
      print line >> file
      close(file)
    }' "$work/examples.txt"
  local previous="" block count=0
  for block in "$work"/block.*; do
    case $block in
      *.text)
        [ -z "$previous" ] || [ "$previous" = command ] ||
          fail "EXAMPLES: two paragraphs of text in a row: $(tr '\n' ' ' <"$block")"
        # One sentence that ends by pointing at its command: a colon there
        # and nowhere before (two sentences run together end twice).
        [ "$(tr '\n' ' ' <"$block" | sed 's/ *$//' | tail -c 1)" = : ] &&
          [ "$(tr -cd : <"$block")" = : ] ||
          fail "EXAMPLES: text that is not one sentence leading to a command: $(tr '\n' ' ' <"$block")"
        grep -q 'tarnel-render --' "$block" &&
          fail "EXAMPLES: a command run into the text: $(tr '\n' ' ' <"$block")"
        previous=text
        ;;
      *.command)
        [ "$previous" = text ] || fail "EXAMPLES: a command without its sentence: $(head -n 1 "$block")"
        previous=command
        count=$((count + 1))
        run_example "$block" "$count"
        ;;
    esac
  done
  [ "$previous" = command ] || fail "EXAMPLES ends with text, not a command"
  echo "examples: $count run"
}

# Runs one example as printed, in a folder of its own: it must succeed, say
# nothing, and leave at least one file.
run_example() {
  local block=$1 n=$2 dir="$work/example$2"
  if LC_ALL=C grep -q '[^ -~]' "$block"; then
    fail "example $n holds characters a shell does not take as typed: $(grep -n '[^ -~]' "$block" | head -n 1)"
    return
  fi
  mkdir "$dir"
  { printf 'set -e -o pipefail\n'
    printf 'tarnel-render() { %q "$@"; }\n' "$render"
    cat "$block"; } >"$dir.sh"
  local rc=0
  (cd "$dir" && bash "$dir.sh" >"$dir.out" 2>"$dir.err") || rc=$?
  local shown
  shown=$(tr '\n' ' ' <"$block")
  if [ "$rc" -ne 0 ]; then
    fail "example $n exits with $rc: $shown: $(head -c 300 "$dir.err")"
  elif [ -s "$dir.err" ] || [ -s "$dir.out" ]; then
    fail "example $n says something: $shown: $(head -c 300 "$dir.err" "$dir.out")"
  elif [ -z "$(ls -A "$dir")" ]; then
    fail "example $n writes nothing: $shown"
  else
    echo "ok: example $n: $shown-> $(ls -A "$dir" | tr '\n' ' ')"
  fi
}

case $what in
  options) check_options ;;
  examples) check_examples ;;
  *) echo "usage: man_page_test.sh options|examples RENDER SOURCE_DIR" >&2; exit 2 ;;
esac
echo "$failures failures"
[ "$failures" -eq 0 ]
