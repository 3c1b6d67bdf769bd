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

# The console's built stylesheet is checked against the target engine: the build's own when the
# test run names it (VP_BUILD_DIR), else a build into a scratch folder.
built_stylesheet() {
  local dist rc
  if [ -n "${VP_BUILD_DIR:-}" ] && compgen -G "$VP_BUILD_DIR/dist/assets/*.css" >/dev/null; then
    npx --no-install stylelint "$VP_BUILD_DIR"/dist/assets/*.css
    return
  fi
  dist=$(mktemp -d)
  VP_DIST_DIR=$dist npx --no-install vite build --config console/vite.config.ts --logLevel error &&
    npx --no-install stylelint "$dist"/assets/*.css
  rc=$?
  rm -rf "$dist"
  return $rc
}

cxx_layout() { git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run --Werror; }

check "C++ layout (clang-format)" cxx_layout
check "types (tsc)" npx --no-install tsc --noEmit -p tsconfig.json
check "lint (eslint)" npx --no-install eslint --max-warnings 0 .
check "import circles" node scripts/import-circles.mjs console/audio console/core
check "stylesheet in the target engine (stylelint)" built_stylesheet

if [ ${#failed[@]} -gt 0 ]; then
  echo "static checks failed: ${failed[*]}" >&2
  exit 1
fi
