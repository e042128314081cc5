#!/usr/bin/env bash
# Whole-process benchmark of the deep scan: builds a raw image (random data
# with real photos and videos at sector boundaries and runs of zeros, no file
# system), reads it once so it sits in the page cache, then reports the time
# of `cat`, the time and peak resident memory of `pictorix-cli scan` and
# their ratio, as the median of several runs.
#   bench/deep-scan.sh [SIZE_MIB] [RUNS]      (default: 2048 MiB, 3 runs)
# Environment:
#   PICTORIX_BENCH_COLD=1     drop the page cache before every run instead
#                             (root only): both then read from the disk
#   PICTORIX_BENCH_READ_MBPS=N  cold runs on a disk throttled to N MiB/s
#                             (root only, a blkio/io cgroup): how a slower
#                             disk, a card or a USB stick, would do
#   PICTORIX_BENCH_IMAGE=F    keep the image in F and reuse it when it exists
#   PICTORIX_CLI=F            time this pictorix-cli instead of a fresh build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-2048}
runs=${2:-3}
cold=${PICTORIX_BENCH_COLD:-0}
if [ "$cold" = 1 ] && [ "$(id -u)" -ne 0 ]; then echo "PICTORIX_BENCH_COLD needs root" >&2; exit 1; fi
cli=${PICTORIX_CLI:-}
if [ -z "$cli" ]; then
  build="$top/build/release"
  cmake -S "$top" --preset release >/dev/null
  cmake --build "$build" --target pictorix-cli >/dev/null
  cli="$build/src/cli/pictorix-cli"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=${PICTORIX_BENCH_IMAGE:-$work/bench.img}
if [ ! -s "$image" ]; then
  # Media to lay into the image.
  convert -size 1600x1200 -seed 1 plasma:fractal -quality 90 "$work/a.jpg"
convert -size 1024x768 -seed 2 plasma:fractal "$work/b.png"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=4:size=640x480 -pix_fmt yuv420p "$work/c.mp4"
python3 - "$image" "$size" "$work/a.jpg" "$work/b.png" "$work/c.mp4" <<'PY'
import os, random, sys
path, size_mib, media = sys.argv[1], int(sys.argv[2]), [open(p, 'rb').read() for p in sys.argv[3:]]
random.seed(7)
chunk = 1 << 20
with open(path, 'wb') as out:
    for i in range(size_mib):
        block = bytearray(os.urandom(chunk)) if i % 8 else bytearray(chunk)   # every 8th MiB zeros
        for k in range(3):
            data = media[(i + k) % len(media)]
            at = random.randrange(0, chunk // 512) * 512
            if at + len(data) <= chunk:
                block[at:at + len(data)] = data
        out.write(block)
PY
fi
cat "$image" > /dev/null

if [ -n "${PICTORIX_BENCH_READ_MBPS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "PICTORIX_BENCH_READ_MBPS needs root" >&2; exit 1; }
  cold=1
  source=$(findmnt -no SOURCE --target "$(dirname "$image")")
  disk=$(lsblk -no PKNAME "$source" 2>/dev/null | head -1)
  [ -n "$disk" ] || disk=$(basename "$source")
  device=$(cat "/sys/class/block/$disk/dev")
  bytes=$(( PICTORIX_BENCH_READ_MBPS * 1048576 ))
  if [ -d /sys/fs/cgroup/blkio ]; then
    group=/sys/fs/cgroup/blkio/pictorix-bench
    mkdir -p "$group"
    echo "$device $bytes" > "$group/blkio.throttle.read_bps_device"
  else
    group=/sys/fs/cgroup/pictorix-bench
    echo +io > /sys/fs/cgroup/cgroup.subtree_control
    mkdir -p "$group"
    echo "$device rbps=$bytes" > "$group/io.max"
  fi
  echo $$ > "$group/cgroup.procs"   # this script and what it starts from now on
  echo "reads from $disk ($device) throttled to $PICTORIX_BENCH_READ_MBPS MiB/s"
fi
# Cold runs: nothing of the image stays cached between runs.
drop() { if [ "$cold" = 1 ]; then sync; echo 3 > /proc/sys/vm/drop_caches; fi; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
cat_times=(); scan_times=(); peaks=()
for _ in $(seq "$runs"); do
  drop
  cat_times+=("$( { /usr/bin/time -f '%e' cat "$image" > /dev/null; } 2>&1 )")
  data="$work/data"; rm -rf "$data"
  drop
  line=$( { XDG_DATA_HOME="$data" /usr/bin/time -f '%e %M' "$cli" scan -q --json "$image" > /dev/null; } 2>&1 | tail -1)
  scan_times+=("${line% *}"); peaks+=("${line#* }")
done
cat_time=$(printf '%s\n' "${cat_times[@]}" | median)
scan_time=$(printf '%s\n' "${scan_times[@]}" | median)
peak=$(printf '%s\n' "${peaks[@]}" | median)
echo "image: ${size} MiB, runs: $runs, $([ "$cold" = 1 ] && echo 'read from the disk' || echo 'in the page cache')"
echo "cat:         ${cat_time} s"
echo "deep scan:   ${scan_time} s, peak RSS $((peak / 1024)) MiB"
awk -v c="$cat_time" -v s="$scan_time" 'BEGIN { if (s > 0) printf "ratio (cat time / scan time): %.2f\n", c / s }'
