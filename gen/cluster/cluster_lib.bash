# SPDX-License-Identifier: MIT
# Shared by the cluster tests of tarv-gen: they run the README's shard recipes on daemons
# and hosts they make themselves, so the commands come from README.md's own text.
#   source gen/cluster/cluster_lib.bash SOURCE_DIR TARV_GEN
set -euo pipefail
source_dir=$(cd "$1" && pwd)
tarv_gen=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
readme=$source_dir/README.md
# CTest's SKIP_RETURN_CODE: only for a machine that cannot make what the test needs.
skip_code=77

skip() { echo "SKIP: $*"; exit "$skip_code"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
note() { printf '%s: %s\n' "${0##*/}" "$*"; }

# The lines of fenced block number $2 (from 1) under the heading "### $1" of README.md.
readme_block() {
  awk -v title="### $1" -v wanted="$2" '
    /^#+ / && !open { inside = ($0 == title); count = 0; next }
    inside && !open && /^```/ { open = 1; count++; next }
    open && /^```/ { open = 0; next }
    open && count == wanted { print }' "$readme"
}

# Replaces every $2 in file $1 by $3 and fails unless $2 was there exactly $4 times: a
# README that changed its numbers fails the test instead of running a different recipe.
substitute() {
  local file=$1 from=$2 to=$3 times=$4 found
  found=$(grep -o -F -- "$from" "$file" | wc -l)
  [ "$found" -eq "$times" ] ||
    fail "expected '$from' $times times in the README's recipe, found it $found times"
  FROM=$from TO=$to perl -0pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$file"
}

# Seconds since $1 (from now_ms), with one decimal.
now_ms() { date +%s%3N; }
since() { awk -v ms=$(($(now_ms) - $1)) 'BEGIN { printf "%.1f s", ms / 1000 }'; }

[ "$(id -u)" = 0 ] || skip "needs root, to make network namespaces and start daemons"
command -v ip >/dev/null || skip "needs ip from iproute2 to make network namespaces"
