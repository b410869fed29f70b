#!/usr/bin/env bash
# Installs what the build, the tests and CI (the fuzz campaign among them) need on a Debian 12
# machine. Idempotent: when every package and the browser tests' node_modules are already there,
# it changes nothing and asks no registry.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  lld  # the linker of the start-up layout (cmake/StartupLayout.cmake)
  libplist-dev libpugixml-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libcpp-httplib-dev
  libboost-dev  # Beast and Asio: the web server of zephlo sim
  python3
  chromium
  fonts-inter
  help2man dpkg-dev  # the manual page; dpkg-shlibdeps for the host package's Depends (cpack)
  clang-format  # scripts/check-format.sh, which CI runs
  shellcheck flake8  # scripts/check-scripts.sh, which CI runs
  lintian  # Debian's checker of both packages (packaging.debs)
  # fuzz/run.sh: the compiler with its sanitizer and fuzzer runtimes, and autotools for
  # libplist's Debian source. Installed here once, so that CI removes nothing it ran with.
  clang-14 libclang-rt-14-dev autoconf automake libtool
)
# Node.js and npm for the browser tests, unless the machine has its own.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests' npm packages (playwright-core, which drives Debian's chromium and downloads
# no browser; axe-core), only when they are not installed yet or the lock file has changed since.
here="$(cd "$(dirname "$0")/.." && pwd)"
browser="$here/tests/simulation/hosts/zephlo/sim/web"
if [ ! -f "$browser/node_modules/.package-lock.json" ] ||
   [ "$browser/package-lock.json" -nt "$browser/node_modules/.package-lock.json" ]; then
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
