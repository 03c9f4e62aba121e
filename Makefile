# Thin front end over the CMake presets. `make test` works from a fresh clone.
JOBS ?= $(shell nproc)

.PHONY: all deps build native test test-win32 test-native bench clean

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

# Side-by-side benchmarks under Wine; prints the table and writes bench/results.md.
bench: build
	cmake --build --preset win32 -j $(JOBS) --target vantor_bench
	bash bench/run.sh

clean:
	rm -rf build
