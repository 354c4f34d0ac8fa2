# Sourced first by the suite's shell tests: strict failures, the system folders where the disk tools live on the
# path, and skip_because, which reports a skip the way the test programs report theirs (ctest takes exit 77 as a
# skip), so that the suite's summary counts its reason.
set -uo pipefail
PATH="$PATH:/usr/sbin:/sbin"

skip_because() {
  echo "$0: Skipped"
  echo "$1"
  exit 77
}
