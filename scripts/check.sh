#!/usr/bin/env bash
# Static checks of the code: C++ layout, types and lint. Every check runs even when an earlier one
# fails, so one run shows all findings; the status is non-zero when any check failed. A new check
# is one more `check` line.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
check() {
  local name=$1
  shift
  echo "-- $name"
  "$@" || failed+=("$name")
}

cxx_layout() { git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run --Werror; }

check "C++ layout (clang-format)" cxx_layout
check "types (tsc)" npx --no-install tsc --noEmit -p tsconfig.json
check "lint (eslint)" npx --no-install eslint --max-warnings 0 .
check "import circles" node scripts/import-circles.mjs console/audio console/core

if [ ${#failed[@]} -gt 0 ]; then
  echo "static checks failed: ${failed[*]}" >&2
  exit 1
fi
