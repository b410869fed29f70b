#!/usr/bin/env bash
# Line, region and branch coverage of the fuzzed sources: replays every target's corpus (the
# grown one in build-fuzz/corpus and the seeds) through a build with clang's source coverage and
# prints llvm-cov's report for the files the targets are there to reach.
#
#   fuzz/coverage.sh      (after fuzz/run.sh, which installs the tools and builds the libraries)
#
# The build goes to build-fuzz/coverage; the report, line by line, to build-fuzz/coverage/html.
set -euo pipefail

main() {
  here="$(cd "$(dirname "$0")/.." && pwd)"
  out="$here/build-fuzz"
  cov="$out/coverage"
  targets=(plist pane_write strings deeplink)
  jobs="${ZEPHLO_FUZZ_BUILD_JOBS:-8}"
  { [ -f "$out/libplist/.built" ] && [ -f "$out/pugixml/.built" ]; } \
    || { echo "fuzz: run fuzz/run.sh first" >&2; exit 1; }

  local flags="-fprofile-instr-generate -fcoverage-mapping"
  PKG_CONFIG_PATH="$out/libplist/lib/pkgconfig" cmake -S "$here" -B "$cov" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -Dpugixml_DIR="$out/pugixml/lib/cmake/pugixml" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
    -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate \
    -DZEPHLO_FUZZ=ON -DZEPHLO_BUILD_TESTS=OFF -DZEPHLO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$cov" -j"$jobs" --target "${targets[@]/%/_fuzzer}" >"$cov/build.log" 2>&1 \
    || { grep -E 'error|Error' "$cov/build.log" | head -n 30 >&2; exit 1; }

  rm -rf "$cov/profiles"
  mkdir -p "$cov/profiles" "$out/corpus"
  local t pids=()
  for t in "${targets[@]}"; do
    mkdir -p "$out/corpus/$t"
    LLVM_PROFILE_FILE="$cov/profiles/$t-%p.profraw" "$cov/bin/${t}_fuzzer" -runs=0 \
      -rss_limit_mb=2048 "$out/corpus/$t" "$here/fuzz/corpus/$t" >"$cov/profiles/$t.log" 2>&1 &
    pids+=($!)
  done
  for t in "${pids[@]}"; do wait "$t"; done
  llvm-profdata-14 merge -sparse "$cov"/profiles/*.profraw -o "$cov/merged.profdata"

  local objects=(-object "$cov/lib/zephlo/libzephlo-platform.so") sources=() f
  for t in "${targets[@]}"; do objects+=(-object "$cov/bin/${t}_fuzzer"); done
  for f in simulation/platform/plist/Xml*.cpp simulation/platform/plist/BinaryPropertyList.cpp \
    simulation/platform/plist/BinaryPropertyListGuard.cpp simulation/platform/plist/PropertyListCodec.cpp \
    simulation/platform/plist/PropertyListFile.cpp simulation/platform/base/AtomicFile.cpp \
    simulation/platform/base/FileLock.cpp simulation/platform/plist/StringsFile.cpp \
    simulation/platform/plist/TextPropertyList.cpp simulation/platform/base/TextEncoding.cpp \
    addon/prefrules/PaneRules.cpp addon/deeplink/SettingsURL.cpp; do
    [ -f "$here/$f" ] && sources+=("$here/$f")
  done
  llvm-cov-14 show "${objects[@]:1}" -instr-profile="$cov/merged.profdata" -format=html \
    -output-dir="$cov/html" "${sources[@]}"
  llvm-cov-14 report "${objects[@]:1}" -instr-profile="$cov/merged.profdata" "${sources[@]}" \
    | sed "s|$here/||"
}

main "$@"
exit
