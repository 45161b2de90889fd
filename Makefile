# The front door. `make test` and `make run` set up everything they need.
SHELL := /bin/bash
.PHONY: deps test run bench fuzz build-dev build-tsan clean

# All fuzz targets together, in seconds; seconds one input may take.
FUZZ_TOTAL_SECONDS ?= 120
FUZZ_INPUT_TIMEOUT ?= 10
FUZZ_BUILD ?= build/fuzz
BENCH_BUILD ?= build/release

deps:
	@scripts/install-deps

build-dev: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev

build-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan

test: build-dev build-tsan
	scripts/check-layers
	ctest --preset dev
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --preset tsan
	$(MAKE) --no-print-directory fuzz

# The fuzz targets share about two minutes: each program brindle_<file>
# starts from a copy of its committed seed corpus (fuzz/corpus/<file>) in a
# temporary folder, with a fixed seed, a time limit per input and undefined
# behaviour as fatal as a crash. Whatever a target finds is kept in $(FUZZ_BUILD)/artifacts, its
# output in $(FUZZ_BUILD)/<target>.log.
fuzz: deps
	cmake --preset fuzz -B $(FUZZ_BUILD) >/dev/null
	cmake --build $(FUZZ_BUILD)
	@set -e; \
	targets=$$(find $(FUZZ_BUILD) -maxdepth 5 -type f -name '*_fuzz' -perm -u+x | sort); \
	count=$$(printf '%s\n' $$targets | grep -c . || true); \
	[ "$$count" -gt 0 ] || { echo "fuzz: no targets built"; exit 1; }; \
	seconds=$$(( $(FUZZ_TOTAL_SECONDS) / count )); [ $$seconds -ge 5 ] || seconds=5; \
	mkdir -p $(FUZZ_BUILD)/artifacts; \
	for f in $$targets; do \
	  name=$$(basename $$f); seeds=fuzz/corpus/$${name#brindle_}; corpus=$$(mktemp -d); \
	  if [ -d $$seeds ]; then cp -R $$seeds/. "$$corpus"/; fi; \
	  echo "fuzz: $$name ($${seconds}s)"; \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  "$$f" -seed=1 -max_total_time=$$seconds -timeout=$(FUZZ_INPUT_TIMEOUT) -rss_limit_mb=2048 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$name- "$$corpus" >$(FUZZ_BUILD)/$$name.log 2>&1 \
	    || { tail -n 40 $(FUZZ_BUILD)/$$name.log; rm -rf "$$corpus"; exit 1; }; \
	  rm -rf "$$corpus"; \
	done

# The workbench. When the build settings name the local stand-in of the
# maker's server (no BRINDLE_SETTINGS_FILE given: configuring writes
# $(RUN_BUILD)/local-stand-in.port and .args) and the stand-in program is
# built, it is started first on that port and stopped when the workbench ends. Without a
# reachable display the workbench serves its UI on 127.0.0.1 instead and
# prints the address (with its token) to open in a browser.
RUN_BUILD ?= build/release
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target run-programs
	@set -e; \
	server=$$(find $(RUN_BUILD) -maxdepth 3 -type f -name brindlework-server -perm -u+x | head -n 1); \
	if [ -f $(RUN_BUILD)/local-stand-in.port ] && [ -n "$$server" ]; then \
	  port=$$(cat $(RUN_BUILD)/local-stand-in.port); \
	  echo "run: starting the local stand-in server on 127.0.0.1:$$port"; \
	  export BRINDLE_CA_FILE=$$("$$server" $$(cat $(RUN_BUILD)/local-stand-in.args) --print-ca); \
	  "$$server" $$(cat $(RUN_BUILD)/local-stand-in.args) & server_pid=$$!; \
	  trap 'kill $$server_pid 2>/dev/null; wait $$server_pid 2>/dev/null || true' EXIT; \
	fi; \
	./$(RUN_BUILD)/brindlework

# Every benchmark program from the optimised build, one after another, then
# one table of their figures (bench/report.sh); each program's own output
# stays in $(BENCH_BUILD)/bench/<program>.log.
bench: deps
	cmake --preset release -B $(BENCH_BUILD) >/dev/null
	cmake --build $(BENCH_BUILD)
	bench/report.sh $(BENCH_BUILD)/bench

clean:
	rm -rf build
