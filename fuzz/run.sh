#!/usr/bin/env bash
# Runs every fuzz target for a set time from its seeds and prints, per target, executions, coverage and
# whether it found a crash. Usage: fuzz/run.sh BUILD_DIR SECONDS. Exits 1 when any target failed.
set -euo pipefail
build=$(realpath "$1")
seconds=$2
here=$(dirname "$(realpath "$0")")
work="$build/fuzz-runs"
mkdir -p "$work"
# AddressSanitizer keeps 256 MiB of freed memory in quarantine by default; the raw reader's inputs free entry
# arrays of up to 64 MiB, so a smaller quarantine keeps the memory limit about the code rather than the checker.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64"
"$here/make_seeds.sh" "$work/seeds"

run_one() {
  local name=$1 build=$2 seconds=$3 here=$4 work=$5
  local corpus="$work/corpus/$name" log="$work/$name.log"
  mkdir -p "$corpus" "$work/artifacts/$name"
  local seeds="$work/seeds/$name"
  [ -d "$seeds" ] || seeds="$work/seeds/common"
  set +e
  "$build/fuzz/fuzz_$name" "$corpus" "$seeds" -dict="$here/quarn.dict" -max_total_time="$seconds" \
    -rss_limit_mb=512 -timeout=5 -print_final_stats=1 -artifact_prefix="$work/artifacts/$name/" >"$log" 2>&1
  local rc=$?
  set -e
  echo "$rc" >"$work/$name.rc"
}
export -f run_one

targets=$(ls "$build/fuzz" | sed -n 's/^fuzz_\(.*\)$/\1/p' | grep -v '\.' || true)
[ -n "$targets" ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
jobs=$(nproc)
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$here" "$work"

status=0
printf '%-22s %14s %8s %8s  %s\n' target executions cov features result
for name in $targets; do
  log="$work/$name.log"
  rc=$(cat "$work/$name.rc")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc; see $log and $work/artifacts/$name/)"
    status=1
  fi
  printf '%-22s %14s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
