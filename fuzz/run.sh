#!/usr/bin/env bash
# The fuzz campaign: builds libplist and pugixml from Debian's source packages and the fuzz
# targets with clang, ASan, UBSan and libFuzzer's coverage, runs every target at once, and prints
# each one's figures.
#
#   fuzz/run.sh [SECONDS] [WORKERS]   (defaults: 60 seconds, 1 process per target)
#
# Everything goes to build-fuzz/ (or $ZEPHLO_FUZZ_OUT): the instrumented libraries (built once,
# then reused), the targets, the grown corpora (corpus/<target>, seeded from
# fuzz/corpus/<target>), the logs and the inputs that failed (artifacts/). Exits non-zero when any
# target found a crash, a leak, a timeout or ran out of memory.
#
# Every tool it uses (clang with its runtimes, autotools, dpkg-dev) is among the project's own
# packages, which scripts/setup.sh installs; the campaign runs it first and installs or removes
# nothing else, so the machine is left with the packages it had. The sources come through
# scripts/fetch-source.sh, which leaves apt's sources and state as they were. Builds use every
# processor (nproc; ZEPHLO_FUZZ_BUILD_JOBS sets another count), and each long step says what it
# does and, at its end, how long it took.
set -euo pipefail

# All in one function, so that bash has read the whole script before it runs: editing the file
# during a long campaign does not change the one under way.
main() {
  local seconds="${1:-60}" workers="${2:-1}"
  case "$seconds$workers" in *[!0-9]*) usage ;; esac
  [ "$workers" -ge 1 ] || usage

  here="$(cd "$(dirname "$0")/.." && pwd)"
  out="${ZEPHLO_FUZZ_OUT:-$here/build-fuzz}"
  targets=(plist pane_write strings deeplink history)
  jobs="${ZEPHLO_FUZZ_BUILD_JOBS:-$(nproc)}"
  sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
  sanitize+=" -fno-omit-frame-pointer -g -O1"

  check_tools
  build_libplist
  build_pugixml
  build_targets
  run_targets "$seconds" "$workers"
  report
}

usage() {
  echo "usage: fuzz/run.sh [SECONDS] [WORKERS]" >&2
  exit 2
}

# One line on standard error as a long step starts, and one as it ends with its duration.
step() {
  step_started=$SECONDS
  echo "fuzz: $*" >&2
}
step_done() { echo "fuzz:   done in $((SECONDS - step_started)) s" >&2; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The project's packages (scripts/setup.sh installs those missing), then a check that the
# campaign's own are among them, so that a list edited in one place only fails here at once.
check_tools() {
  step "checking the project's packages (scripts/setup.sh)"
  "$here/scripts/setup.sh"
  local p
  for p in clang-14 libclang-rt-14-dev dpkg-dev autoconf automake libtool pkg-config cmake; do
    installed "$p" || { echo "fuzz: $p is not installed (add it to scripts/setup.sh)" >&2; exit 1; }
  done
  step_done
}

# Whether the library in prefix $1 was built with today's flags.
up_to_date() { [ -f "$1/.built" ] && [ "$(cat "$1/.built")" = "$sanitize" ]; }

# Both libraries are static and position-independent, so they go into the platform's shared
# library whole and instrumented; the targets see no installed copy.
build_libplist() {
  local prefix="$out/libplist" src
  up_to_date "$prefix" && return
  rm -rf "$prefix"
  step "fetching libplist's Debian source (scripts/fetch-source.sh)"
  src="$("$here/scripts/fetch-source.sh" libplist "$out/libplist-src")"
  [ -n "$src" ] || { echo "fuzz: apt-get source libplist unpacked nothing" >&2; exit 1; }
  step_done
  step "building an instrumented libplist with $jobs jobs (log: $out/libplist-build.log)"
  (
    cd "$src"
    [ -x configure ] || autoreconf -fi
    CC=clang-14 CXX=clang++-14 CFLAGS="$sanitize" CXXFLAGS="$sanitize" \
      LDFLAGS="-fsanitize=address,undefined" \
      ./configure --prefix="$prefix" --disable-shared --enable-static --with-pic \
      --without-cython --quiet
    make -j"$jobs" -s
    make -s install
  ) >"$out/libplist-build.log" 2>&1 || { tail -n 30 "$out/libplist-build.log" >&2; exit 1; }
  printf '%s' "$sanitize" >"$prefix/.built"
  step_done
}

build_pugixml() {
  local prefix="$out/pugixml" src
  up_to_date "$prefix" && return
  rm -rf "$prefix"
  step "fetching pugixml's Debian source (scripts/fetch-source.sh)"
  src="$("$here/scripts/fetch-source.sh" pugixml "$out/pugixml-src")"
  [ -n "$src" ] || { echo "fuzz: apt-get source pugixml unpacked nothing" >&2; exit 1; }
  step_done
  step "building an instrumented pugixml with $jobs jobs (log: $out/pugixml-build.log)"
  (
    cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_CXX_FLAGS="$sanitize" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
    cmake --build "$src/build" -j"$jobs"
    cmake --install "$src/build"
  ) >"$out/pugixml-build.log" 2>&1 || { tail -n 30 "$out/pugixml-build.log" >&2; exit 1; }
  printf '%s' "$sanitize" >"$prefix/.built"
  step_done
}

# --- the targets ------------------------------------------------------------------------------

build_targets() {
  step "building the targets ${targets[*]} with $jobs jobs (log: $out/targets-build.log)"
  PKG_CONFIG_PATH="$out/libplist/lib/pkgconfig" cmake -S "$here" -B "$out" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -Dpugixml_DIR="$out/pugixml/lib/cmake/pugixml" \
    -DZEPHLO_FUZZ=ON -DZEPHLO_BUILD_TESTS=OFF -DZEPHLO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out" -j"$jobs" --target "${targets[@]/%/_fuzzer}" >"$out/targets-build.log" 2>&1 \
    || { grep -E 'error|Error' "$out/targets-build.log" | head -n 30 >&2; exit 1; }
  step_done
}

run_targets() {
  local seconds="$1" workers="$2" i t args
  mkdir -p "$out/artifacts" "$out/logs"
  # Artifacts newer than this are this run's; older ones stay for a look but fail nothing.
  started="$out/logs/.started"
  touch "$started"
  failed=0
  declare -gA status
  local pids=()
  step "running ${#targets[@]} targets at once for $seconds s," \
    "$workers worker(s) each (logs: $out/logs)"
  for t in "${targets[@]}"; do
    mkdir -p "$out/corpus/$t"
    rm -f "$out/logs/$t".log "$out/logs/$t".*.log
    args=(
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$out/artifacts/$t-"
    )
    case "$t" in
      strings) args+=(-dict="$here/fuzz/strings.dict") ;;
      *) args+=(-dict="$here/fuzz/plist.dict") ;;  # the others read property lists
    esac
    # One worker runs in the process itself; more run as children of a coordinating process.
    [ "$workers" -gt 1 ] && args+=(-fork="$workers")
    # The grown corpus first: libFuzzer writes new inputs into the first folder only.
    (cd "$out/logs" && exec "$out/bin/${t}_fuzzer" "${args[@]}" "$out/corpus/$t" \
      "$here/fuzz/corpus/$t" >"$out/logs/$t.log" 2>&1) &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then status[${targets[$i]}]=ok; else status[${targets[$i]}]=FAILED; failed=1; fi
  done
  step_done
  step "replaying each grown corpus for its coverage"

  # cov and ft of each corpus as one process reads it, so that figures of runs with any number
  # of workers compare (-fork counts its own way); this also replays every input kept.
  for i in "${!targets[@]}"; do
    t="${targets[$i]}"
    (cd "$out/logs" && exec "$out/bin/${t}_fuzzer" -runs=0 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$out/artifacts/$t-replay-" "$out/corpus/$t" "$here/fuzz/corpus/$t" \
      >"$out/logs/$t.replay.log" 2>&1) &
    pids[i]=$!
  done
  for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || { status[${targets[$i]}]=FAILED; failed=1; }
  done
  step_done
}

report() {
  local t runs inited cov ft corpus artifacts
  printf '%-11s %-7s %12s %7s %7s %7s %s\n' target result runs cov ft corpus artifacts
  for t in "${targets[@]}"; do
    # The run's last status line: "#RUNS<tab>... cov: C ft: F ..." (one process) or
    # "#RUNS: ..." (-fork); the replay's "INITED cov: C ft: F ...".
    runs="$(grep -E '^#[0-9]+:?[[:space:]].*cov: [0-9]+' "$out/logs/$t.log" | tail -n1 \
      | sed -nE 's/^#([0-9]+).*/\1/p' || true)"
    inited="$(grep -E 'INITED .*cov: [0-9]+ ft: [0-9]+' "$out/logs/$t.replay.log" | tail -n1 || true)"
    cov="$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$inited")"
    ft="$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$inited")"
    corpus="$(find "$out/corpus/$t" -type f | wc -l)"
    artifacts="$(find "$out/artifacts" -maxdepth 1 -type f -name "$t-*" -newer "$started" | wc -l)"
    [ "$artifacts" -eq 0 ] || { status[$t]=FAILED; failed=1; }
    printf '%-11s %-7s %12s %7s %7s %7s %s\n' "$t" "${status[$t]}" "${runs:-?}" "${cov:-?}" \
      "${ft:-?}" "$corpus" "$artifacts"
  done
  if [ "$failed" -ne 0 ]; then
    echo "fuzz: failures; see $out/logs and $out/artifacts" >&2
    grep -hE '^(==[0-9]+==ERROR|SUMMARY|.*runtime error:|.*property broken:|==[0-9]+== ERROR: libFuzzer)' \
      "$out"/logs/*.log | sort | uniq -c >&2 || true
    exit 1
  fi
}

main "$@"
exit
