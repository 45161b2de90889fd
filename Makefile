# The front door. `make test` and `make run` set up everything they need.
SHELL := /bin/bash
.PHONY: deps test run bench fuzz build-dev build-tsan clean

FUZZ_SECONDS ?= 20

deps:
	@scripts/install-deps

build-dev: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev

build-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan

test: build-dev build-tsan
	ctest --preset dev
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --preset tsan
	$(MAKE) --no-print-directory fuzz

# Every fuzz target runs for a bounded time from its own clang build.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	@set -e; shopt -s nullglob; \
	for f in $$(find build/fuzz -maxdepth 4 -type f -name '*_fuzz' -perm -u+x); do \
	  echo "fuzz: $$f ($(FUZZ_SECONDS)s)"; \
	  corpus=$$(mktemp -d); \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -print_final_stats=0 "$$corpus" 2>build/fuzz/$$(basename $$f).log \
	    || { tail -n 40 build/fuzz/$$(basename $$f).log; rm -rf "$$corpus"; exit 1; }; \
	  rm -rf "$$corpus"; \
	done

run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target brindlework
	./build/release/brindlework

# Every benchmark program, one after another, from the optimised build.
bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release
	@set -e; shopt -s nullglob; found=0; \
	for b in build/release/bench/*_bench; do found=1; echo "== $$b"; "$$b"; done; \
	[ $$found -eq 1 ] || echo "no benchmarks built"

clean:
	rm -rf build
