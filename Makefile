# Thin front end over the CMake presets. `make test` works from a fresh clone.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20

.PHONY: all deps build native test test-win32 test-native fuzz bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

test-win32: build
	ctest --preset win32 -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

test: test-win32 test-native

# Every fuzz target for FUZZ_SECONDS each (make test runs them for 20 s).
fuzz: native
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset native -L fuzz -j $(JOBS)

# Side-by-side benchmarks under Wine; prints the table and writes bench/results.md.
bench: build
	cmake --build --preset win32 -j $(JOBS) --target vantor_bench
	bash bench/run.sh

clean:
	rm -rf build
