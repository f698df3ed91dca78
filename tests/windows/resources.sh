#!/usr/bin/env bash
# The Windows programs' resources, read back as Explorer and Windows read
# them: an icon group whose pictures are the Linux icons' drawing, rendered
# at each size, version information whose numbers and strings are the
# project's version, an application manifest (per-monitor DPI aware,
# asInvoker, Vista to 11), and for tarnel.scr the name that the Screen Saver
# Settings list (string 1). Then, under Wine: tarnel-render.exe --version
# says the version that its resource says, and its --help lists only options
# this build has.
#   resources.sh BITS BUILD_DIR VERSION ICON_SVG TARNEL_EXE TARNEL_SCR RENDER_EXE
# Exit 77 (skipped) only for the Wine part's lack of a Wine of that size.
set -euo pipefail
bits=$1 build=$2 version=$3 svg=$4 toy=$5 scr=$6 render=$7
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in wrestool identify convert compare rsvg-convert python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: no $tool (scripts/install-deps.sh --windows)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-resources.XXXXXX")
wine_started=0
cleanup() { [ "$wine_started" = 0 ] || wine_wait_idle 20; rm -rf "$work"; }
trap cleanup EXIT

# Reads a VERSIONINFO resource: the fixed file version as a.b.c.d, then each
# string of its StringFileInfo as NAME=VALUE.
read_version() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
def node(off):
    length, value_length, kind = struct.unpack_from("<HHH", data, off)
    end = data.index(b"\0\0", off + 6)
    while (end - off) % 2: end = data.index(b"\0\0", end + 1)
    key = data[off + 6:end].decode("utf-16-le")
    value = (end + 2 + 3) & ~3
    children = (value + (value_length * (2 if kind == 1 else 1)) + 3) & ~3
    return length, value_length, kind, key, value, children
length, vlen, kind, key, value, child = node(0)
assert key == "VS_VERSION_INFO", key
sig, _, ms, ls = struct.unpack_from("<IIII", data, value)
assert sig == 0xFEEF04BD, hex(sig)
print("fixed=%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
def walk(off, end):
    while off < end:
        length, vlen, kind, key, value, child = node(off)
        if kind == 1 and vlen:
            text = data[value:value + 2 * vlen].decode("utf-16-le").rstrip("\0")
            print("%s=%s" % (key, text))
        walk(child, off + length)
        off = (off + length + 3) & ~3
walk(child, length)
PY
}

# Reads a manifest: prints one line per property the programs rely on.
read_manifest() {
  python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(open(sys.argv[1], "rb").read())
v1, v3 = "urn:schemas-microsoft-com:asm.v1", "urn:schemas-microsoft-com:asm.v3"
compat = "urn:schemas-microsoft-com:compatibility.v1"
ws2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
ws2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
assert root.tag == "{%s}assembly" % v1, root.tag
level = root.find(".//{%s}requestedExecutionLevel" % v3)
print("level=%s" % (level.get("level") if level is not None else ""))
for ns, name in ((ws2005, "dpiAware"), (ws2016, "dpiAwareness")):
    e = root.find(".//{%s}windowsSettings/{%s}%s" % (v3, ns, name))
    print("%s=%s" % (name, e.text.strip() if e is not None and e.text else ""))
ids = sorted(e.get("Id").lower() for e in root.iter("{%s}supportedOS" % compat))
print("supportedOS=%s" % ",".join(ids))
PY
}

# Windows' GUIDs of Vista, 7, 8, 8.1 and 10/11, sorted.
supported_os="{1f676c76-80e1-4239-95bb-83d0f6d0da78},{35138b9a-5d96-4fbd-8e2d-a2440225f93a},\
{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38},{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a},\
{e2011457-1546-43c5-a5fe-008deee3d3f0}"

# program | file name | FileDescription
programs=(
  "$toy|tarnel.exe|Tarnel"
  "$scr|tarnel.scr|Tarnel"
  "$render|tarnel-render.exe|tarnel-render"
)
for entry in "${programs[@]}"; do
  IFS='|' read -r exe name description <<<"$entry"
  listing=$(wrestool -l "$exe")
  for type in 14 16 24; do
    grep -q -- "--type=$type --name=1 " <<<"$listing" || fail "$name: no resource of type $type, name 1:
$listing"
  done

  # The icon: the sizes Explorer asks for, each the same picture.
  wrestool -x --type=14 --name=1 -o "$work/icon.ico" "$exe"
  sizes=$(identify -format '%w ' "$work/icon.ico")
  for size in 16 24 32 48 256; do
    [[ " $sizes" == *" $size "* ]] || fail "$name: the icon has no ${size} px picture (it has: $sizes)"
  done
  # Each size is the drawing as librsvg renders it at that size, as the
  # Linux icons are made (within the rounding that the .ico's storage of
  # the smaller sizes may bring).
  shown=""
  for size in 16 24 32 48 256; do
    index=$(identify -format '%w %p\n' "$work/icon.ico" | awk -v s="$size" '$1 == s { print $2; exit }')
    [ -n "$index" ] || continue
    convert "$work/icon.ico[$index]" -depth 8 "PNG32:$work/icon-$size.png"
    rsvg-convert --width "$size" --height "$size" --output "$work/drawing-$size.png" "$svg"
    convert "$work/drawing-$size.png" -depth 8 "PNG32:$work/drawing-$size.png"
    # compare exits 1 when the pictures differ at all; the figure decides.
    rmse=$({ compare -metric RMSE "$work/icon-$size.png" "$work/drawing-$size.png" null: 2>&1 ||
             true; } | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    if awk -v e="$rmse" 'BEGIN { exit !(e != "" && e < 0.01) }'; then
      shown="$shown $size px (RMSE $rmse)"
    else
      fail "$name: the ${size} px icon is not the drawing (RMSE ${rmse:-unknown})"
    fi
  done
  echo "ok: $name: the icon is the drawing at$shown"

  # Version information.
  wrestool -x --raw --type=16 --name=1 -o "$work/version.bin" "$exe"
  info=$(read_version "$work/version.bin") || { fail "$name: unreadable version resource"; continue; }
  IFS=. read -r major minor patch <<<"$version"
  want_fixed="$major.$minor.${patch:-0}.0"
  for want in "fixed=$want_fixed" "FileVersion=$version" "ProductVersion=$version" \
              "ProductName=Tarnel" "FileDescription=$description" "OriginalFilename=$name"; do
    grep -qxF -- "$want" <<<"$info" || fail "$name: version information lacks $want:
$info"
  done
  echo "ok: $name: version $(sed -n 's/^FileVersion=//p' <<<"$info"), \"$description\""

  # The manifest, as XML.
  wrestool -x --raw --type=24 --name=1 -o "$work/manifest.xml" "$exe"
  if ! manifest=$(read_manifest "$work/manifest.xml" 2>&1); then
    fail "$name: the manifest is not the expected XML: $manifest"
    continue
  fi
  for want in "level=asInvoker" "dpiAware=true/pm" "dpiAwareness=PerMonitorV2" \
              "supportedOS=$supported_os"; do
    grep -qxF -- "$want" <<<"$manifest" || fail "$name: the manifest lacks $want:
$manifest"
  done
  echo "ok: $name: manifest asInvoker, per-monitor DPI aware, Vista to 11"
done

# The screensaver's name in the Screen Saver Settings: string 1, the second
# entry of string block 1 (each entry a length and that many UTF-16 units).
if wrestool -x --raw --type=6 --name=1 -o "$work/strings.bin" "$scr" 2>/dev/null; then
  title=$(python3 - "$work/strings.bin" <<'PY'
import struct, sys
data, off, strings = open(sys.argv[1], "rb").read(), 0, []
for _ in range(16):
    (n,) = struct.unpack_from("<H", data, off)
    strings.append(data[off + 2:off + 2 + 2 * n].decode("utf-16-le"))
    off += 2 + 2 * n
print(strings[1])
PY
)
  [ "$title" = Tarnel ] || fail "tarnel.scr: string 1 is \"$title\", not \"Tarnel\""
  echo "ok: tarnel.scr: string 1 is \"$title\""
else
  fail "tarnel.scr: no string table block 1"
fi

# Under Wine: the program's own word on its version, and its help.
wine_setup "$build" "$bits"
if ! reason=$(wine_can_run); then
  echo "SKIP: $reason"
  echo "$failures failed"
  [ "$failures" -eq 0 ] && exit 77
  exit 1
fi
wine_ensure_prefix
wine_started=1
said=$("$WINE" "$render" --version 2>"$work/wine.err") || { fail "--version failed"; cat "$work/wine.err"; }
said=${said%$'\r'}
info=$(read_version <(wrestool -x --raw --type=16 --name=1 "$render"))
[ "$said" = "tarnel-render $(sed -n 's/^FileVersion=//p' <<<"$info")" ] ||
  fail "tarnel-render.exe --version says \"$said\", its version resource $(grep FileVersion <<<"$info")"
echo "ok: tarnel-render.exe --version: \"$said\", as its version resource"

help=$("$WINE" "$render" --help 2>"$work/wine.err" | tr -d '\r') || { fail "--help failed"; cat "$work/wine.err"; }
for option in --png --video --scale --size --every --fps; do
  if grep -q -- "$option\\b" <<<"$help"; then
    fail "tarnel-render.exe --help lists $option, which this build does not have"
  fi
done
# What the help leaves out, the build refuses.
for option in --png --video; do
  rc=0
  (cd "$work" && "$WINE" "$render" --seed 1 "$option" x.png >/dev/null 2>&1) || rc=$?
  [ "$rc" -eq 2 ] || fail "tarnel-render.exe $option: exit code $rc, not 2"
done
for option in --seed --frames --keys --surface --fields --quiet --help --version; do
  grep -q -- "^ *$option\\b" <<<"$help" || fail "tarnel-render.exe --help does not describe $option"
done
echo "ok: tarnel-render.exe --help lists what this build has, not --png, --video or their options"

echo "$failures failed"
[ "$failures" -eq 0 ]
