#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A C++17 program builds against the installed Tarv: this build is installed into a
# temporary prefix, and the host program in tarv/cxx17_host is built by each compiler given,
# once with -std=c++17 and the flags of the installed tarv.pc, once through the installed
# CMake package as a C++17 project (whose compile line must then ask for C++17, not more).
# Each host must print the versions, the text that the installed tarv writes under /p for
# the embedding example, and the check of an index past the last text. The C++ blocks of the
# README's embedding section must compile as C++17 too, one after another in one function.
#   bash tarv/Cxx17_Host_test.bash BUILD_DIR VERSION COMPILER...
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1 version=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'Cxx17_Host_test: %s\n' "$1" >&2; exit 1; }
quietly() {  # log, command...
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

prefix=$work/prefix
quietly "$work/install.log" cmake --install "$build" --prefix "$prefix"
pc=$(find "$prefix" -name tarv.pc)
[ -n "$pc" ] || fail "no tarv.pc was installed"
host=$source_dir/tarv/cxx17_host
example=$source_dir/examples/embed

(cd "$example" && "$prefix/bin/tarv" /p /t night.tpl /o "$work/night.txt" >/dev/null)
{
  printf 'version %s %s\n' "$version" "$version"
  cat "$work/night.txt"
  printf 'index-out-of-range\n'
} >"$work/expected"

run_host() {  # program, how it was built
  "$1" "$example/night.tpl" "$example/night.grammar" >"$work/out" 2>"$work/err" ||
    { cat "$work/err" >&2; fail "the host built $2 failed"; }
  diff -u "$work/expected" "$work/out" || fail "the host built $2 printed another text"
}

# The README's C++ blocks in order, their #include lines first.
awk '/^## / { inside = ($0 == "## Embedding Tarv in a C++ program") }
     inside && $0 == "```cpp" { open = 1; next }
     open && /^```/ { open = 0; next }
     open { print }' "$source_dir/README.md" >"$work/blocks"
[ -s "$work/blocks" ] || fail "the README's embedding section has no C++ block"
{
  printf '#include <cstdio>\n#include <iostream>\n'
  grep '^#include' "$work/blocks"
  printf 'void ReadmeBlocks() {\n'
  grep -v '^#include' "$work/blocks"
  printf '}\n'
} >"$work/readme.cpp"

pc_cflags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags tarv)
pc_flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs tarv)
case " $pc_flags " in *" -std="*) fail "tarv.pc sets a language standard: $pc_flags" ;; esac
for cxx in "$@"; do
  name=$(basename "$cxx")
  # shellcheck disable=SC2086  # pkg-config's flags are words
  quietly "$work/$name-pc.log" "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror \
    "$host/main.cpp" $pc_flags -o "$work/$name-pc"
  run_host "$work/$name-pc" "by $name with tarv.pc"
  # shellcheck disable=SC2086
  quietly "$work/$name-readme.log" "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic \
    -Werror -Wno-unused "$work/readme.cpp" $pc_cflags

  quietly "$work/$name-cmake.log" cmake -S "$host" -B "$work/$name-cmake" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug
  quietly "$work/$name-build.log" cmake --build "$work/$name-cmake"
  grep -q -- '-std=c++17' "$work/$name-cmake/compile_commands.json" ||
    fail "the CMake package made $name build the host as another C++ than C++17"
  run_host "$work/$name-cmake/host_cxx17" "by $name with the CMake package"
done
echo "a C++17 host builds and runs against the installed headers with: $*"
