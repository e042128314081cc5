#!/usr/bin/env bash
# Whole-process benchmark of the quick NTFS scan: builds (once, cached in
# build/bench) an NTFS image whose MFT holds RECORDS records, about a third
# of its files deleted (bench/make-large-mft.sh), reads it once so it sits in
# the page cache, then reports the time and peak resident memory of
# `pictorix-cli scan --quick` as the median of several runs, and runs the
# Google Benchmark case of the scan alone (bench_quick_ntfs).
#   bench/quick-ntfs.sh [RECORDS] [RUNS]      (default: 100000 records, 3 runs)
# PICTORIX_BENCH_BUILD names another build folder (default: build/bench).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
records=${1:-100000}
runs=${2:-3}
build=${PICTORIX_BENCH_BUILD:-$top/build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Quiet steps whose output is shown only when they fail.
quiet() { "$@" > "$work/step.log" 2>&1 || { cat "$work/step.log"; exit 1; }; }
quiet cmake -S "$top" --preset benchmark -B "$build"
quiet cmake --build "$build" --target pictorix-cli bench_quick_ntfs
image="$top/build/bench/large-mft-$records.img"
quiet bash "$top/bench/make-large-mft.sh" "$image" "$records"
cat "$image" > /dev/null

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
info() { awk -v k="$1" '$1 == k {print $2}' "$image.info"; }
scan_times=(); peaks=()
for _ in $(seq "$runs"); do
  data="$work/data"; rm -rf "$data"
  line=$( { XDG_DATA_HOME="$data" /usr/bin/time -f '%e %M' "$build/src/cli/pictorix-cli" scan --quick -q "$image" \
            > "$work/listing"; } 2>&1 | tail -1)
  scan_times+=("${line% *}"); peaks+=("${line#* }")
done
scan_time=$(printf '%s\n' "${scan_times[@]}" | median)
peak=$(printf '%s\n' "${peaks[@]}" | median)
mft=$(info mft_records)
echo "image: $image, runs: $runs"
echo "MFT records: $mft ($(info records_in_use) in use, $(info deleted_file_records) deleted file records," \
     "$(info folders) folders)"
echo "pictorix-cli: $(tail -1 "$work/listing")"
echo "quick scan (whole process, listing included): ${scan_time} s, peak RSS $((peak / 1024)) MiB"
awk -v n="$mft" -v s="$scan_time" 'BEGIN { if (s > 0) printf "records per second (whole process): %.0f\n", n / s }'
echo
PICTORIX_BENCH_MFT_IMAGE="$image" "$build/bench/bench_quick_ntfs"
