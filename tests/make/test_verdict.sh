#!/usr/bin/env bash
# make test's last line from made-up part results: every part's counts, the skip reasons counted, and a verdict
# that names the parts that failed and fails with them.
set -euo pipefail
verdict=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A ctest tree whose last log holds the results given, each "passed", "failed", "retried" (failed, then passed
# when ctest ran it again) or a skip reason, as ctest writes them.
makeTree() {
  local tree=$1
  shift
  mkdir -p "$tree/Testing/Temporary"
  local log=$tree/Testing/Temporary/LastTest.log failedLog=$tree/Testing/Temporary/LastTestsFailed.log
  : >"$log"
  rm -f "$failedLog"
  local number=0
  for result in "$@"; do
    number=$((number + 1))
    local name="Suite.Test$number"
    echo "$number/$# Testing: $name" >>"$log"
    case $result in
      passed) echo "Test Passed." >>"$log" ;;
      failed) echo "Test Failed." >>"$log"; echo "$number:$name" >>"$failedLog" ;;
      retried) printf 'Test Failed.\n%s\nTest Passed.\n' "$number/$# Testing: $name" >>"$log" ;;
      *) printf '%s\n%s\n' "/src/some_test.cpp:12: Skipped" "$result" >>"$log" ;;
    esac
  done
}

makeTree "$scratch/linux" passed retried "needs a loop device" "needs a loop device"
makeTree "$scratch/asan" passed failed
mkdir -p "$scratch/fuzz/fuzz-runs" "$scratch/parts"
echo 0 >"$scratch/fuzz/fuzz-runs/a.rc"
echo 0 >"$scratch/fuzz/fuzz-runs/b.rc"

expect() {
  local wanted=$1 got
  got=$(bash "$verdict" "$scratch/parts" Linux="$scratch/linux" sanitizers="$scratch/asan" fuzz="$scratch/fuzz" \
          | tail -n 1) || true
  if [[ $got != "$wanted" ]]; then
    printf 'wanted: %s\ngot:    %s\n' "$wanted" "$got" >&2
    exit 1
  fi
}

echo 0 >"$scratch/parts/Linux"
echo 0 >"$scratch/parts/fuzz"
expect "quarn: make test passed: Linux 2 passed, 2 skipped for 1 reason; fuzz 2 targets clean"

echo 8 >"$scratch/parts/sanitizers"
expect "quarn: make test FAILED in sanitizers: Linux 2 passed, 2 skipped for 1 reason; sanitizers 1 failed, 1 passed, 0 skipped; fuzz 2 targets clean"
if bash "$verdict" "$scratch/parts" sanitizers="$scratch/asan" >/dev/null; then
  echo "a failed part must fail the verdict" >&2
  exit 1
fi
