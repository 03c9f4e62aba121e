# Thin front end over the CMake presets. `make test` works from a fresh clone.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20

.PHONY: all deps build build-win32 build-win64 native test test-win32 test-win64 test-native fuzz bench clean \
        demo package docs check-format

all: build

deps:
	@bash scripts/install-deps.sh

# Both Windows products: x86 (build/win32) and x64 (build/win64).
build: build-win32 build-win64

build-win32: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

build-win64: deps
	cmake --preset win64 >/dev/null
	cmake --build --preset win64 -j $(JOBS)

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

# Each suite makes the zip, which holds both widths: both trees are built first.
test-win32: build
	ctest --preset win32 -j $(JOBS)

# The same Windows tests for x64, under wine64 in a 64-bit prefix.
test-win64: build
	ctest --preset win64 -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

test: test-win32 test-win64 test-native

# The layout of every tracked C and C++ file against .clang-format (.ci/run
# runs it before the tests).
check-format: deps
	scripts/check-format.sh

# Every fuzz target for FUZZ_SECONDS each (make test runs them for 20 s).
fuzz: native
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset native -L fuzz -j $(JOBS)

# Side-by-side benchmarks under Wine, for x86 and x64, and natively for the
# platform-neutral reads (an optimised tree of their own); prints the table
# and writes bench/results.md. Not part of make test.
bench: build
	cmake --build --preset win32 -j $(JOBS) --target vantor_bench vantor_gate_bench vantor_gate_bench_ungated vantor_write_steps vantor_read_steps
	cmake --build --preset win64 -j $(JOBS) --target vantor_bench
	cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_BUILD_TESTS=OFF >/dev/null
	cmake --build build/bench-native -j $(JOBS) --target vantor_native_bench
	bash bench/run.sh

clean:
	rm -rf build

# The guided run of the library under Wine (everything from a fresh clone).
demo: build-win32
	scripts/wine-run.sh --prefix=$(CURDIR)/build/win32/wineprefix build/win32/bin/vantor.exe demo

# The API reference in build/win32/docs/html; fails on any undocumented
# public name of vantor.h.
docs: build
	cmake --build --preset win32 --target docs
	@echo build/win32/docs/html/index.html

# The zip for library users: bin/, include/, lib/ (both import libraries, the
# .def, the CMake package), docs/html/ and examples/, made by cmake --install
# through CPack.
package: docs build
	cmake --build --preset win32 --target package
	@ls -1 build/win32/package/*.zip
