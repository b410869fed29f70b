#!/usr/bin/env bash
# Unpacks Debian's source package PACKAGE into DIR and prints the unpacked folder.
#
#   scripts/fetch-source.sh [--cached] PACKAGE DIR
#
# DIR is emptied first. With --cached, a DIR that already holds a whole earlier fetch of PACKAGE
# is kept and its folder printed, and nothing is fetched.
#
# apt's configuration and state are left exactly as they were. When the machine's apt already
# knows the source package, `apt-get source` runs as it stands. Otherwise the helper makes a
# private apt state in a temporary folder (source entries copied from the release's binary
# entries, its own lists and caches), runs `apt-get update` and `apt-get source` against it, and
# removes it: nothing under /etc/apt or /var/lib/apt is written, so an interrupted fetch leaves
# nothing to undo and two fetches at once don't meet in apt's locks. Needs the network and
# dpkg-source (dpkg-dev, installed here when missing, which needs root or sudo).
#
# Progress and apt's messages go to standard error. Exit status: 0 when fetched, 1 when not
# (the last line on standard error says why), 2 on a usage error.
set -euo pipefail

main() {
  local cached=0
  if [ "${1:-}" = "--cached" ]; then
    cached=1
    shift
  fi
  { [ $# -eq 2 ] && [ -n "$1" ] && [ -n "$2" ]; } || usage
  local package="$1" into="$2" stamp folder
  stamp="$into/.fetched"

  if [ "$cached" -eq 1 ] && [ -f "$stamp" ]; then
    folder="$(cat "$stamp")"
    if [ -n "$folder" ] && [ -d "$into/$folder" ]; then
      echo "$into/$folder"
      return
    fi
  fi

  need_dpkg_source
  rm -rf "$into"
  mkdir -p "$into"
  into="$(cd "$into" && pwd)"
  if have_source "$package"; then
    (cd "$into" && apt-get source -q "$package" >&2) || fail "apt-get source $package failed"
  else
    fetch_privately "$package" "$into"
  fi
  folder="$(find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -printf '%f\n' \
    | head -n1)"
  [ -n "$folder" ] || fail "apt-get source $package unpacked nothing"
  # Written last, so that a fetch cut short is never taken for a whole one.
  printf '%s\n' "$folder" >"$stamp"
  echo "$into/$folder"
}

usage() {
  echo "usage: scripts/fetch-source.sh [--cached] PACKAGE DIR" >&2
  exit 2
}

fail() {
  echo "fetch-source: $*" >&2
  exit 1
}

have_source() { apt-cache showsrc "$1" 2>/dev/null | grep -q "^Package: $1\$"; }

need_dpkg_source() {
  command -v dpkg-source >/dev/null 2>&1 && return
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || fail "dpkg-source is missing (dpkg-dev), and installing it needs root or sudo"
    sudo=(sudo)
  fi
  echo "fetch-source: installing dpkg-dev" >&2
  export DEBIAN_FRONTEND=noninteractive
  { "${sudo[@]}" apt-get update -q >&2 && "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    dpkg-dev >&2; } || fail "could not install dpkg-dev"
}

# Source entries for the release's main archive, copied from its binary entries (deb822 files
# and the one-line sources.list), in the one-line form.
deb_src_lines() {
  local codename f
  # shellcheck source=/dev/null  # the machine's own file
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || fail "cannot tell the release's code name"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v codename="$codename" 'BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; suites = ""; uris = ""; comps = ""; signed = ""; enabled = "yes"
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^[#[:space:]]/ || index(line, ":") == 0) continue
          key = tolower(substr(line, 1, index(line, ":") - 1))
          val = substr(line, index(line, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", val)
          if (key == "types") types = val
          else if (key == "suites") suites = val
          else if (key == "uris") uris = val
          else if (key == "components") comps = val
          else if (key == "signed-by") signed = val
          else if (key == "enabled") enabled = tolower(val)
        }
        if (enabled == "no" || (" " types " ") !~ / deb / || (" " suites " ") !~ (" " codename " ")) next
        n = split(uris, u, /[ \t]+/)
        for (j = 1; j <= n; j++) {
          if (signed != "") printf "deb-src [signed-by=%s] %s %s %s\n", signed, u[j], codename, comps
          else printf "deb-src %s %s %s\n", u[j], codename, comps
        }
      }' "$f"
  done
  if [ -f /etc/apt/sources.list ]; then
    awk -v codename="$codename" '$1 == "deb" {
        n = 2
        if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
        if ($(n + 1) == codename) { sub(/^deb/, "deb-src"); print }
      }' /etc/apt/sources.list
  fi
}

fetch_privately() {
  local package="$1" into="$2" lines
  lines="$(deb_src_lines)"
  [ -n "$lines" ] || fail "no entry for the release's archive to copy a source entry from"
  # Global, for the trap that runs after this function has returned.
  state="$(mktemp -d "${TMPDIR:-/tmp}/fetch-source.XXXXXX")"
  trap 'rm -rf "$state"' EXIT
  # apt downloads as its own unprivileged user when run as root; it must reach the folder.
  chmod 755 "$state"
  mkdir -p "$state/sources.list.d" "$state/lists/partial" "$state/cache/archives/partial"
  printf '%s\n' "$lines" >"$state/sources.list"
  local apt_opts=(
    -o "Dir::Etc::SourceList=$state/sources.list"
    -o "Dir::Etc::SourceParts=$state/sources.list.d"
    -o "Dir::State::Lists=$state/lists"
    -o "Dir::Cache=$state/cache"
  )
  echo "fetch-source: fetching the source index into a private apt state ($state)" >&2
  apt-get "${apt_opts[@]}" update -q --error-on=any >&2 || fail "apt-get update of the source index failed (no network?)"
  (cd "$into" && apt-get "${apt_opts[@]}" source -q "$package" >&2) \
    || fail "apt-get source $package failed"
}

main "$@"
