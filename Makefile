# SPDX-License-Identifier: MIT
# Thin wrapper over CMakePresets.json: `make run` and `make test` are all a newcomer needs.
FUZZ_SECONDS ?= 60
export CTEST_PARALLEL_LEVEL ?= $(shell nproc)

.PHONY: deps run test asan fuzz bench bench-gen format clean web web-serve web-test npm npm-test
deps: ; @bash scripts/install-deps
run: deps ; cmake --workflow --preset run
test: deps ; cmake --workflow --preset test
asan: deps ; cmake --workflow --preset asan
fuzz: asan ; bash fuzz/run $(FUZZ_SECONDS)
bench: deps ; bash bench/run
bench-gen: deps ; bash bench/gen_run
format: ; bash scripts/check-format --fix
# The playground: built into build/web/, served on WEB_PORT, tested in headless chromium.
WEB_PORT ?= 8014
web: ; bash web/scripts/build
web-serve: web ; node web/scripts/serve.mjs build/web $(WEB_PORT)
web-test: web ; node --test web/test/*.test.mjs && node web/test/browser-test.mjs
# The npm package: built and packed into build/npm/, then installed and tested as a user would.
npm: ; bash npm/scripts/build
npm-test: ; bash npm/scripts/test
clean: ; rm -rf build
