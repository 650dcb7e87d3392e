#!/usr/bin/env bash
# Runs .ci/run the way CI does and prints the minutes of each step: on a fresh
# clone of the committed HEAD, with ccache off and cold caches for the Windows
# libraries and wine prefix, on two cores. Check the budget with it before
# submitting (the whole run must stay within 60 minutes on two cores).
#
#   bash scripts/ci-budget.sh                 # cores 0 and 1
#   bash scripts/ci-budget.sh --cores 0-7     # any taskset core list
#   bash scripts/ci-budget.sh --cores all     # every core, no taskset
#   bash scripts/ci-budget.sh --keep          # keep the clone and its log
#
# Uncommitted changes are not part of the run. The log is in the clone
# (ci.log), printed on failure; the clone is removed afterwards unless --keep.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

cores="0,1"
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) [ $# -ge 2 ] || { echo "usage: --cores LIST|all" >&2; exit 2; }; cores="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: bash scripts/ci-budget.sh [--cores LIST|all] [--keep]" >&2; exit 2 ;;
  esac
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kd-ci-budget.XXXXXX")"
clone="$work/main"
commit="$(git rev-parse HEAD)"
git clone -q --no-hardlinks "$root" "$clone"
git -C "$clone" checkout -q "$commit"
[ -n "$(git status --porcelain --untracked-files=no)" ] && echo "ci-budget: uncommitted changes are not in the run"

pin=()
[ "$cores" = all ] || pin=(taskset -c "$cores")
echo "ci-budget: $(git log -1 --format='%h %s' "$commit")"
echo "ci-budget: cores ${cores} ($("${pin[@]}" nproc) for the build), clone in $clone"

status=0
(
  cd "$clone"
  export CI=true CCACHE_DISABLE=1 KD_CACHE_DIR="$work/cache"
  "${pin[@]}" bash .ci/run
) > "$clone/ci.log" 2>&1 || status=$?

grep '^== ci: ' "$clone/ci.log" | grep -v ' \.\.\.$' | sed -n '/minutes per step/,$p'
if [ $status -ne 0 ]; then
  echo "ci-budget: .ci/run failed ($status); the end of its log:"
  tail -n 60 "$clone/ci.log"
fi
if [ $keep = 1 ] || [ $status -ne 0 ]; then
  echo "ci-budget: log in $clone/ci.log"
else
  rm -rf "$work"
fi
exit $status
