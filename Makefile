# make run   - install what is missing, build, start the editor
# make test  - install what is missing, build, run all tests
# make bench - install what is missing, build and run the benchmarks
ROOT := $(abspath $(dir $(lastword $(MAKEFILE_LIST))))
BUILD ?= $(ROOT)/build
JOBS ?= $(shell nproc)

# A fresh clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR := $(ROOT)
export CCACHE_NOHASHDIR := 1
export CCACHE_DIR ?= $(HOME)/.cache/orvik-ccache

.PHONY: run test bench deps configure build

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

bench:
	@$(MAKE) --no-print-directory build BENCH=1
	@cmake --build $(BUILD) --target benches -j $(JOBS)
	@for b in $(BUILD)/bench_*; do echo "== $$(basename $$b)"; $$b || exit 1; done
