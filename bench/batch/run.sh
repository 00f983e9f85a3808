#!/usr/bin/env bash
# The batch against the thumbnailers a person would use instead, in one run with interleaved
# rounds, 160 x 120 thumbnails, JPEG quality 75:
#   thumbnail-batch on one core (taskset) and on all cores;
#   vipsthumbnail over the same set in one process on one thread (Debian's libvips-tools);
#   ImageMagick with its JPEG size hint (-define jpeg:size=), one process per file, one thread;
#   djpeg, libjpeg-turbo's plain full-size decode of every file.
# The set: the sample photos of the test data plus generated photos of 12 and 24 megapixels.
# Prints the median time of each, its ratio to vipsthumbnail and the peak memory; then the peak
# memory of a batch over 20-megapixel photos.
# usage: bench/batch/run.sh [THUMBNAIL_BATCH]
#   ROUNDS (5), PHOTOS_12 and PHOTOS_24 (8 each), PHOTOS_20 (8), BENCH_CACHE (generated photos,
#   kept between runs; default /tmp/mq-bench-photos)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/tools/thumbnail-batch/thumbnail-batch}
rounds=${ROUNDS:-5}
n12=${PHOTOS_12:-8}
n24=${PHOTOS_24:-8}
n20=${PHOTOS_20:-8}
cache=${BENCH_CACHE:-/tmp/mq-bench-photos}
samples=$(cd "$here/../.." && pwd)/../shared/testdata/jpeg

[ -x "$tool" ] || { echo "no thumbnail-batch at $tool (build the target first)" >&2; exit 2; }
if ! command -v vipsthumbnail >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libvips-tools >/dev/null
fi
# ImageMagick's own program, not a wrapper in front of it.
im=$(command -v convert-im6.q16 || command -v convert)
for p in djpeg vipsthumbnail taskset /usr/bin/time "$im"; do
  command -v "$p" >/dev/null || { echo "missing $p" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"

# Generated photos: a fractal landscape with grain, quality 90, made once and kept.
make_photos() {
  local size=$1 count=$2 prefix=$3
  for i in $(seq 1 "$count"); do
    local f="$cache/${prefix}_$i.jpg"
    [ -s "$f" ] && continue
    "$im" -size "$size" -seed "$i" plasma:fractal -attenuate 0.25 +noise Gaussian -quality 90 "$f" &
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
  done
  wait
}
echo "generating photos in $cache (once) ..."
make_photos 4000x3000 "$n12" p12
make_photos 6000x4000 "$n24" p24
make_photos 5472x3648 "$n20" p20

ls "$samples"/*.jpg > "$work/list"
for i in $(seq 1 "$n12"); do echo "$cache/p12_$i.jpg"; done >> "$work/list"
for i in $(seq 1 "$n24"); do echo "$cache/p24_$i.jpg"; done >> "$work/list"
for i in $(seq 1 "$n20"); do echo "$cache/p20_$i.jpg"; done > "$work/list20"
mapfile -t files < "$work/list"
mapfile -t files20 < "$work/list20"
printf 'set: %d files, %d bytes (the %d sample photos, %d of 12 and %d of 24 megapixels)\n' \
  "${#files[@]}" "$(cat "${files[@]}" | wc -c)" "$(ls "$samples"/*.jpg | wc -l)" "$n12" "$n24"

cat > "$work/settings.ini" <<'INI'
[Environment]
OverWrite=1
[Size]
Surface=1
Width=160
Height=120
AspectRatio=1
[Output]
Format=0
JpgQuality=75
INI

# One core for the single-thread runs: the last one this shell may use.
one=$(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//')

batch_one() { taskset -c "$one" "$tool" --ini "$work/settings.ini" --out "$work/out" "$@" > /dev/null; }
batch_all() { "$tool" --ini "$work/settings.ini" --out "$work/out" "$@" > /dev/null; }
vips() {
  VIPS_CONCURRENCY=1 taskset -c "$one" vipsthumbnail -s 160x120 -o "$work/out/%s.jpg[Q=75]" "$@" 2> /dev/null || true
}
magick() {
  for f in "$@"; do
    MAGICK_THREAD_LIMIT=1 taskset -c "$one" "$im" -define jpeg:size=320x240 "$f" -thumbnail 160x120 -quality 75 \
      "$work/out/$(basename "$f")" 2> /dev/null || true
  done
}
plain() { for f in "$@"; do taskset -c "$one" djpeg "$f" > /dev/null 2>&1 || true; done; }

export work tool one im
export -f batch_one batch_all vips magick plain

# One measurement of a command: elapsed microseconds and peak resident KiB of its largest process.
measure() {
  local name=$1; shift
  rm -rf "$work/out" && mkdir -p "$work/out"
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" bash -c '"$@"' _ "$@"
  t1=$(date +%s%N)
  echo "$name $(( (t1 - t0) / 1000 )) $(tail -n 1 "$work/rss")" >> "$work/results"
}

: > "$work/results"
for r in $(seq 1 "$rounds"); do
  echo "round $r of $rounds"
  measure batch-1-core batch_one "${files[@]}"
  measure batch-all-cores batch_all "${files[@]}"
  measure vipsthumbnail vips "${files[@]}"
  measure imagemagick magick "${files[@]}"
  measure djpeg plain "${files[@]}"
  measure 20mp-batch-1-core batch_one "${files20[@]}"
  measure 20mp-batch-all-cores batch_all "${files20[@]}"
  measure 20mp-vipsthumbnail vips "${files20[@]}"
done

# Median time and largest peak of each.
summary() {
  local times peak n
  mapfile -t times < <(awk -v w="$1" '$1 == w { print $2 }' "$work/results" | sort -n)
  peak=$(awk -v w="$1" '$1 == w && $3 > m { m = $3 } END { print m + 0 }' "$work/results")
  n=${#times[@]}
  echo "$(( n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2 )) $peak"
}
read -r vips_us _ < <(summary vipsthumbnail)
echo
echo "160 x 120, quality 75; median of $rounds interleaved rounds; one core = cpu $one, all cores = $(nproc)"
printf '%-22s %10s %12s %10s\n' program seconds "x vips" "peak MB"
for name in batch-1-core batch-all-cores vipsthumbnail imagemagick djpeg 20mp-batch-1-core 20mp-batch-all-cores \
  20mp-vipsthumbnail; do
  read -r us kib < <(summary "$name")
  awk -v n="$name" -v us="$us" -v v="$vips_us" -v kib="$kib" \
    'BEGIN { printf "%-22s %10.3f %12.3f %10.1f\n", n, us / 1e6, us / v, kib / 1024 }'
  eval "us_${name//-/_}=$us; kib_${name//-/_}=$kib"
done
echo "(the 20mp rows: $n20 photos of 20 megapixels; their ratio is to vipsthumbnail over the main set)"
echo
goal() { awk -v a="$2" -v b="$3" -v t="$1" 'BEGIN { printf "%-58s %s\n", t, (a <= b ? "met" : "NOT met") }'; }
goal "one core <= 0.8 x vipsthumbnail" "$us_batch_1_core" "$(( vips_us * 8 / 10 ))"
goal "all cores <= 0.3 x vipsthumbnail (one thread)" "$us_batch_all_cores" "$(( vips_us * 3 / 10 ))"
goal "peak memory over 20-megapixel photos < 64 MB (one core)" "$kib_20mp_batch_1_core" 65535
goal "peak memory over 20-megapixel photos < 64 MB (all cores)" "$kib_20mp_batch_all_cores" 65535
