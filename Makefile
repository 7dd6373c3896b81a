# Thin wrapper over CMake. `make run` and `make test` do all set-up on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
# Warnings are errors and benchmarks are built only when asked: make test asks for the one, make
# bench for the other (WERROR=ON / BENCH=ON do it by hand). Unset, the build tree keeps what it had;
# a fresh tree has neither, so a release built with a newer compiler does not fail on a new warning.
WERROR ?=
BENCH ?=
CONFIGURE_OPTIONS = $(if $(WERROR),-DORLIMAR_WERROR=$(WERROR)) $(if $(BENCH),-DORLIMAR_BENCH=$(BENCH))

.PHONY: all deps build run test test-asan fuzz bench format clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/orlimar

# Every test of the Release build, the whole suite again under ASan + UBSan, then a short fuzzing
# pass (FUZZ_SECONDS per target).
test: WERROR = ON
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory fuzz

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DORLIMAR_SANITIZE=ON -DORLIMAR_WERROR=ON \
		>/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan-system.supp \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE nosan

# The fuzz targets, built with clang + libFuzzer. A longer run: make fuzz FUZZ_SECONDS=600
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DORLIMAR_FUZZ=ON \
		-DORLIMAR_WERROR=ON \
		-DORLIMAR_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_float_text fuzz_cli_grammar
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -L fuzz

bench: BENCH = ON
bench: build
	bash bench/run-all.sh $(BUILD)

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
