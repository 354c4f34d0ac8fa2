#!/bin/bash
# What the Windows suite in BUILD did under Wine: how many tests ran, how many skipped and why (the reason each
# test gave, counted), from ctest's log of its last run.
set -euo pipefail

log=$1/Testing/Temporary/LastTest.log
total=$(grep -c '^[0-9]*/[0-9]* Testing: ' "$log" || true)
skipped=$(grep -c ': Skipped$' "$log" || true)
echo "quarn: Windows suite under Wine: $((total - skipped)) of $total tests ran, $skipped skipped:"
# gtest writes the reason on the line after "file:line: Skipped".
grep -A1 ': Skipped$' "$log" | grep -v -e ': Skipped$' -e '^--$' | sort | uniq -c | sort -rn | sed 's/^/  /'
