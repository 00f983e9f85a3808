#!/usr/bin/env bash
# Times the whole batch against plain decoders on the same large photos, in one run:
#   thumbnail-batch (160 x 120 JPEG, default settings otherwise), libjpeg-turbo's plain decode
#   (djpeg -pnm to /dev/null), ImageMagick's convert -resize 160x120 and GraphicsMagick's
#   gm convert likewise. Prints each as a ratio to the plain decode, and the peak memory of each
#   against one decoded source.
# usage: bench/batch/run.sh [THUMBNAIL_BATCH [COUNT [WIDTHxHEIGHT]]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/tools/thumbnail-batch/thumbnail-batch}
count=${2:-8}
size=${3:-4000x3000}
repeat=${REPEAT:-3}
# ImageMagick's own program, not a wrapper in front of it.
im=$(command -v convert-im6.q16 || command -v convert)

[ -x "$tool" ] || { echo "no thumbnail-batch at $tool (build the target first)" >&2; exit 2; }
for p in djpeg gm /usr/bin/time "$im"; do command -v "$p" >/dev/null || { echo "missing $p" >&2; exit 2; }; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"

echo "generating $count photos of $size (plasma, quality 90) ..."
for i in $(seq 1 "$count"); do
  "$im" -size "$size" -seed "$i" plasma:fractal -quality 90 "$work/src/photo$i.jpg" &
done
wait
ls "$work"/src/*.jpg > "$work/list"
bytes=$(cat "$work"/src/*.jpg | wc -c)
w=${size%x*}
h=${size#*x}
decoded_kib=$(( w * h * 3 / 1024 ))
printf 'sources: %d files, %d bytes; one decoded source: %d KiB\n' "$count" "$bytes" "$decoded_kib"

cat > "$work/settings.ini" <<'INI'
[Size]
Surface=1
Width=160
Height=120
[Output]
Format=0
INI

# One measurement: best elapsed seconds of $repeat runs, peak resident KiB of the largest process.
measure() {
  local name=$1; shift
  local best="" peak=0
  for _ in $(seq 1 "$repeat"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    local t0 t1 rss
    t0=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" > /dev/null
    t1=$(date +%s%N)
    rss=$(tail -n 1 "$work/rss")
    local e=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$e" -lt "$best" ]; then best=$e; fi
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
  done
  echo "$name $best $peak" >> "$work/results"
}

: > "$work/results"
measure decode bash -c "while read -r f; do djpeg -pnm \"\$f\" > /dev/null; done < '$work/list'"
measure batch "$tool" --ini "$work/settings.ini" --out "$work/out" $(cat "$work/list")
measure imagemagick bash -c "while read -r f; do '$im' \"\$f\" -resize 160x120 '$work/out/'\$(basename \"\$f\"); done < '$work/list'"
measure graphicsmagick bash -c "while read -r f; do gm convert \"\$f\" -resize 160x120 '$work/out/'\$(basename \"\$f\"); done < '$work/list'"

base=$(awk '$1 == "decode" { print $2 }' "$work/results")
echo
printf '%-16s %10s %8s %12s %10s\n' program seconds ratio "peak KiB" "x decoded"
while read -r name us rss; do
  awk -v n="$name" -v us="$us" -v b="$base" -v rss="$rss" -v d="$decoded_kib" \
    'BEGIN { printf "%-16s %10.3f %8.3f %12d %10.2f\n", n, us / 1e6, us / b, rss, rss / d }'
done < "$work/results"
echo
echo "goals: batch <= 1.40 x decode, below imagemagick and graphicsmagick; peak <= 4.00 x decoded"
