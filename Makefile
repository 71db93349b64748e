# make run   - install what is missing, build, start the editor
# make test  - install what is missing, build, run all tests
# make bench - install what is missing, build and run the benchmarks
# make test-asan / make test-tsan - the test binaries of SAN_TESTS under the address and undefined-
#   behaviour sanitizers, or the thread sanitizer, each in a build folder of its own
ROOT := $(abspath $(dir $(lastword $(MAKEFILE_LIST))))
BUILD ?= $(ROOT)/build
JOBS ?= $(shell nproc)

# A fresh clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR := $(ROOT)
export CCACHE_NOHASHDIR := 1
export CCACHE_DIR ?= $(HOME)/.cache/orvik-ccache

.PHONY: run test bench deps configure build test-asan test-tsan sanitized

deps:
	@$(ROOT)/scripts/install-deps $(if $(BENCH),--bench)

configure: deps
	@cmake -S $(ROOT) -B $(BUILD) -G Ninja -DORVIK_BENCH=$(if $(BENCH),ON,OFF) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/orvik $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test binary, from the bottom folder up.
SAN_TESTS ?= platform foundation codemodel editor parsers libmodels widgets documents debug projects ui shell

test-asan:
	@$(MAKE) --no-print-directory sanitized SAN=address,undefined SANBUILD=$(ROOT)/build-asan
# Two threads taking turns in one JavaScriptCore context: the engine's collector stops the waiting
# thread with a signal, which the thread sanitizer holds back while that thread waits for the
# context's lock, so both wait for ever. That one test runs in the ordinary build only.
TSAN_SKIP := --gtest_filter=-NodeContext.TwoThreadsUnderTheContextLockDoNotMixTheirWork
test-tsan:
	@$(MAKE) --no-print-directory sanitized SAN=thread SANBUILD=$(ROOT)/build-tsan GTEST_ARGS="$(or $(GTEST_ARGS),$(TSAN_SKIP))"

# JavaScriptCore's concurrent collector stops the threads it scans with signals, which the thread
# sanitizer holds back, so a collection can wait for ever: the sanitized runs collect on the caller.
# tsan.supp names the libraries built without the sanitizer whose own threads it cannot follow;
# ubsan.supp the one check that a library built without run-time type information trips in our copy
# of the standard library.
# The web engine (Chromium, built without the sanitizer) frees some of its own objects with a sized
# delete of another size; the address sanitizer cannot suppress that check by library, so it is
# off. Our code's counterpart, a delete through a base without a virtual destructor, is a compile
# warning (-Wall).
# The plug-in tests run the npm tools that install-deps puts into build/. The reports need only
# line tables (-g1); full debug information only makes the sanitized build slower.
# Each test runs in a process of its own, as under ctest, $(JOBS) at once: the tests of a binary
# share program-wide state, and a test is written to start from a fresh process. GTEST_ARGS goes to
# the listing of a binary's tests. Each test writes $(SANBUILD)/sanlog/<folder>/<test>.log, and a
# failing test's log is printed; a test still running after SAN_TEST_TIMEOUT seconds is stopped
# and counts as failed.
SAN_TEST_TIMEOUT ?= 900
sanitized: deps
	@cmake -S $(ROOT) -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
		-DCMAKE_CXX_FLAGS="-fsanitize=$(SAN) -fno-omit-frame-pointer -O1" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$(SAN)" >/dev/null
	@[ -e $(SANBUILD)/npm-tools ] || ln -s $(ROOT)/build/npm-tools $(SANBUILD)/npm-tools
	@cmake --build $(SANBUILD) -j $(JOBS) --target orvik orvik_test_child $(foreach t,$(SAN_TESTS),orvik_$(t)_tests)
	@cd $(SANBUILD) && mkdir -p sanlog && export QT_QPA_PLATFORM=offscreen JSC_useConcurrentGC=false \
		ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(ROOT)/ubsan.supp \
		TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(ROOT)/tsan.supp && \
		start=$$(date +%s) && for t in $(SAN_TESTS); do echo "== $$t"; began=$$(date +%s); rm -rf sanlog/$$t sanlog/$$t.failed; \
		mkdir sanlog/$$t && touch sanlog/$$t.failed; \
		if ./orvik_$${t}_tests $(GTEST_ARGS) --gtest_list_tests >sanlog/$$t.list; then \
			awk '/^[^ ]/ { s = $$1 } /^  / { print s $$1 }' sanlog/$$t.list | xargs -r -n 1 -P $(JOBS) sh -c \
				'log="sanlog/'$$t'/$$(echo "$$1" | tr / _).log"; timeout -k 30 $(SAN_TEST_TIMEOUT) ./orvik_'$$t'_tests \
				--gtest_filter="$$1" >"$$log" 2>&1 || echo "$$1 $$? $$log" >>sanlog/'$$t'.failed' test; \
		else echo "$$t: listing failed" >>sanlog/$$t.failed; fi; \
		while read -r name code log; do echo "== $$name failed, exit code $$code$$([ "$$code" = 124 ] && \
			echo ", stopped after $(SAN_TEST_TIMEOUT) s"): $$log"; cat "$$log"; done <sanlog/$$t.failed; \
		[ -s sanlog/$$t.failed ] && failed="$$failed $$t"; \
		echo "== $$t: $$(ls sanlog/$$t | wc -l) tests, $$(wc -l <sanlog/$$t.failed) failed, $$(($$(date +%s) - began)) s"; done; \
		echo "== $$(($$(date +%s) - start)) s"; [ -z "$$failed" ] || { echo "== failed:$$failed"; exit 1; }

bench:
	@$(MAKE) --no-print-directory build BENCH=1
	@cmake --build $(BUILD) --target benches -j $(JOBS)
	@for b in $(BUILD)/bench_*; do echo "== $$(basename $$b)"; $$b || exit 1; done
	@echo "== peer_editors_bench.py"; python3 $(ROOT)/bench/peer_editors_bench.py $(BUILD)/orvik 3
	@echo "== typing_peer_bench.py"; /usr/bin/python3 $(ROOT)/bench/typing_peer_bench.py $(BUILD)/orvik 3
