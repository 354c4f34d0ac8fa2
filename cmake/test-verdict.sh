#!/usr/bin/env bash
# The end of make test: each part's skipped tests with their reasons, then one line that says whether every part
# passed, with each part's counts, so that the verdict is the last thing on the screen.
# Usage: test-verdict.sh PARTS NAME=DIR...: PARTS holds a file per part run, named NAME, with its exit status; DIR
# is the part's ctest build tree, or for the part named fuzz its fuzz build tree. Exits 1 when a part failed.
set -uo pipefail
parts=$1
shift

# "829 passed, 4 skipped for 3 reasons" from a ctest tree's last log, with "N failed" first when some failed. A
# test that ctest ran again after a failure counts once, by its last result, which LastTestsFailed.log holds.
ctestCounts() {
  local log=$1/Testing/Temporary/LastTest.log failedLog=$1/Testing/Temporary/LastTestsFailed.log
  [[ -f $log ]] || { echo "no tests ran"; return; }
  local tests passed failed=0 skipped reasons
  tests=$(sed -n 's/^[0-9]*\/[0-9]* Testing: //p' "$log" | sort -u | wc -l)
  [[ -f $failedLog ]] && failed=$(grep -c . "$failedLog")
  skipped=$(grep -c ': Skipped$' "$log")
  passed=$((tests - failed - skipped))
  reasons=$(skipReasons "$1" | wc -l)
  local text="$passed passed, $skipped skipped"
  ((skipped > 0)) && text+=" for $reasons reason$( ((reasons == 1)) || echo s)"
  ((failed > 0)) && text="$failed failed, $text"
  echo "$text"
}

# The reasons the tests of a ctest tree gave for skipping, each with its count; gtest writes a reason on the line
# after "file:line: Skipped".
skipReasons() {
  local log=$1/Testing/Temporary/LastTest.log
  [[ -f $log ]] || return
  grep -A1 ': Skipped$' "$log" | grep -v -e ': Skipped$' -e '^--$' | sort | uniq -c | sort -rn | sed 's/^/    /'
}

fuzzCounts() {
  local runs=$1/fuzz-runs ok=0 failed=0 rc
  for rc in "$runs"/*.rc; do
    [[ -f $rc ]] || continue
    if [[ $(cat "$rc") == 0 ]]; then ((ok++)); else ((failed++)); fi
  done
  ((ok + failed == 0)) && { echo "no targets ran"; return; }
  local text="$ok targets clean"
  ((failed > 0)) && text="$failed targets failed, $text"
  echo "$text"
}

verdict=passed
failedParts=()
summary=()
for given in "$@"; do
  name=${given%%=*}
  dir=${given#*=}
  [[ -f $parts/$name ]] || continue
  if [[ $name == fuzz ]]; then
    counts=$(fuzzCounts "$dir")
  else
    counts=$(ctestCounts "$dir")
    reasons=$(skipReasons "$dir")
    # The Windows suite lists its reasons itself, just before.
    [[ -n $reasons && $name != Windows ]] && printf 'quarn: %s: skipped, by reason:\n%s\n' "$name" "$reasons"
  fi
  if [[ $(cat "$parts/$name") != 0 ]]; then
    verdict=FAILED
    failedParts+=("$name")
  fi
  summary+=("$name $counts")
done

line=$(IFS=';'; echo "${summary[*]}" | sed 's/;/; /g')
if [[ $verdict == passed ]]; then
  echo "quarn: make test passed: $line"
else
  echo "quarn: make test FAILED in ${failedParts[*]}: $line"
  exit 1
fi
