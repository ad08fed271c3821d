#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Set-up from nothing but bash: installs the Debian packages Tarv needs that are missing
# (scripts/install-deps, as root), then runs the make target of the same name.
#   ./build.sh run     builds Tarv and runs it on a bundled example (= make run)
#   ./build.sh test    builds Tarv and runs every test (= make test)
# Any other target of the Makefile works the same way (./build.sh asan).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
if [ $# -eq 0 ]; then
  echo "usage: ./build.sh run|test|TARGET..." >&2
  exit 2
fi
bash scripts/install-deps
exec make "$@"
