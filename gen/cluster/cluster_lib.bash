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

# Fails unless docs/tarv-gen.1 shows the lines of file $1 in one of its examples, as printed
# once the page's escapes are read (\- for -, \e for \, \(aq for ').
manual_shows() {
  perl -e '
    my ($page, $block) = @ARGV;
    my %plain = ("-" => "-", "e" => "\\", "(aq" => "\x27", "(dq" => "\"", "[rs]" => "\\", "&" => "");
    open my $in, "<", $page or die "$page: $!";
    my ($example, $text) = (0, "\n");
    while (<$in>) {
      if (/^\.EX/) { $example = 1; next }
      if (/^\.EE/) { $example = 0; $text .= "\n"; next }
      next unless $example;
      s/\\(-|e|\(aq|\(dq|\[rs\]|&)/$plain{$1}/g;
      $text .= $_;
    }
    open my $want, "<", $block or die "$block: $!";
    local $/;
    exit(index($text, "\n" . <$want>) >= 0 ? 0 : 1);' "$source_dir/docs/tarv-gen.1" "$1" ||
    fail "docs/tarv-gen.1 does not show the README's block that starts: $(head -n 1 "$1")"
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

# Times for the tests' notes: milliseconds from now_ms, shown as seconds with one decimal.
now_ms() { date +%s%3N; }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.1f s", ms / 1000 }'; }
since() { seconds $(($(now_ms) - $1)); }
# From $1 to the last change of file $2.
since_file() { seconds $(($(date -r "$2" +%s%3N) - $1)); }

[ "$(id -u)" = 0 ] || skip "needs root, to make network namespaces and start daemons"
command -v ip >/dev/null || skip "needs ip from iproute2 to make network namespaces"
