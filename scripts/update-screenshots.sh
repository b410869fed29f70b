#!/usr/bin/env bash
# Takes the README's pictures anew: runs the look test of the page (in the build directory given,
# build/ by default), which copies its shots into docs/screenshots/ and records the digest of the
# page's files they show. The look test fails, without this, once the page and the pictures part.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
ZEPHLO_UPDATE_SCREENSHOTS=1 ctest --test-dir "$build" -R '^browser_look$' --output-on-failure
ls -l docs/screenshots/
