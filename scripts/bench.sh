#!/usr/bin/env bash
# Runs every benchmark and prints its figures; nothing here is asserted.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
for b in "$build"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] && { echo "== $b"; "$b"; }
done
for s in bench/*.bench.mjs; do
  [ -f "$s" ] && { echo "== $s"; node "$s"; }
done
exit 0
