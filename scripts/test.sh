#!/usr/bin/env bash
# Every test of the project: static checks, host unit tests, console unit tests,
# integration tests of the real program and end-to-end tests of the console.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
source scripts/web-engine-env.sh
export VP_BUILD_DIR=$PWD/$build

# Each phase's time is printed as it ends, so a whole run shows where its minutes go.
phase_name=
phase() {
  [ -z "$phase_name" ] || echo "-- $phase_name: $((SECONDS - phase_start)) s"
  phase_name=$1
  phase_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

phase "static checks"
bash scripts/check.sh

phase "host tests (ctest)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

if compgen -G "console/**/*.test.ts" >/dev/null || find console -name '*.test.ts*' -not -path '*/node_modules/*' | grep -q .; then
  phase "console unit tests (vitest)"
  npx --no-install vitest run --config console/vite.config.ts
fi

if find tests -name '*.test.mjs' -not -path '*/node_modules/*' | grep -q .; then
  phase "integration tests (node)"
  node --test --test-concurrency=1 $(find tests -name '*.test.mjs' -not -path '*/node_modules/*' | sort)
fi

if [ -f tests/e2e/playwright.config.ts ]; then
  phase "end-to-end tests (playwright)"
  npx --no-install playwright test --config tests/e2e/playwright.config.ts --project=shared
  npx --no-install playwright test --config tests/e2e/playwright.config.ts --project=alone --workers=1
fi
phase ""
