#!/usr/bin/env bash
# Lints the tracked scripts: every shell script (a .sh name or a sh/bash first line, unless that
# line names Python) with shellcheck, and every .py file with flake8 (settings in .flake8). Prints
# what each tool finds and fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

shell=()
python=()
shebang='^#!(/usr)?/bin/(env +)?(ba)?sh([[:space:]]|$)'
while IFS= read -r -d '' f; do
  case "$f" in
    node_modules/* | */node_modules/*) continue ;;
  esac
  [ -f "$f" ] || continue  # deleted in the work tree
  first="$(head -n 1 -- "$f" | tr -d '\0')"
  if [[ "$f" == *.py ]]; then
    python+=("$f")
  elif [[ "$first" =~ ^#!.*python ]]; then
    continue
  elif [[ "$f" == *.sh || "$first" =~ $shebang ]]; then
    shell+=("$f")
  fi
done < <(git ls-files -z)

status=0
if [ ${#shell[@]} -gt 0 ]; then
  shellcheck -- "${shell[@]}" || status=1
fi
if [ ${#python[@]} -gt 0 ]; then
  flake8 -- "${python[@]}" || status=1
fi
if [ $status -ne 0 ]; then
  echo "check-scripts: findings above (shellcheck, flake8)" >&2
  exit 1
fi
echo "check-scripts: ${#shell[@]} shell scripts pass shellcheck, ${#python[@]} Python files pass flake8"
