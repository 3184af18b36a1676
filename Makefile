# Thin wrapper around CMake and Ninja.
#   make run [ARGS="-f file.bat"]   build the optimised shell and start it
#   make run-window                 build the window program and start it
#   make test                       build and run every test (release and sanitizer builds)
#   make deps                       install what the window program and its tests need (root)
#   make bench                      the benchmarks of bench/ (bench-classic [RUNS="manners64 objects64 ..."])
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja
FUZZ_SECONDS ?= 60

.PHONY: all build run run-window deps test test-release test-asan fuzz bench bench-simple bench-classic clean

# The window program's toolkit, and the X server, key typing, screen
# capture and clipboard setting of its end-to-end tests.
WINDOW_PACKAGES = libfltk1.3-dev xvfb xdotool imagemagick xclip

all: build

build:
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS)

run: build
	./$(BUILD)/release/vorla $(ARGS)

deps:
	@if [ "$$(id -u)" -ne 0 ]; then \
	  echo "make deps installs $(WINDOW_PACKAGES) with apt-get: run it as root"; exit 1; fi
	DEBIAN_FRONTEND=noninteractive apt-get update -qq
	DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(WINDOW_PACKAGES)

run-window:
	@[ -f /usr/include/FL/Fl.H ] || $(MAKE) deps
	$(MAKE) build
	./$(BUILD)/release/vorla-window $(ARGS)

test-release: build
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVORLA_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	@# Leak detection needs to stop the process's threads, which some sandboxes forbid:
	@# a test program that runs no test tells whether it works here.
	@leaks=1; \
	if ! ASAN_OPTIONS=detect_leaks=1 $(BUILD)/asan/tests/test_memory --gtest_filter=-* >/dev/null 2>&1; then \
	  echo "leak detection does not work on this machine: the sanitizer tests run without it"; leaks=0; \
	fi; \
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=$$leaks UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Bounded libFuzzer runs over the scanner and the command router.
fuzz:
	@if command -v clang++ >/dev/null 2>&1; then \
	  cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORLA_FUZZ=ON -DVORLA_TESTS=OFF >/dev/null && \
	  cmake --build $(BUILD)/fuzz -j $(JOBS) && \
	  tests/fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SECONDS); \
	else echo "clang++ not found: fuzz targets skipped"; fi

test: test-release test-asan fuzz

# The small benchmark programs, then the classic rule benchmarks. bench-simple
# runs the first alone, bench-classic the second alone, side by side with the
# peer engine when it is installed (RUNS="manners64 objects64 waltzdb12
# load1000" picks the runs of Miss Manners over facts and over instances,
# WaltzDB and the load of 1,000 rules).
bench: build
	./bench/run.sh ./$(BUILD)/release/vorla
	./bench/classic.sh ./$(BUILD)/release/vorla

bench-simple: build
	./bench/run.sh ./$(BUILD)/release/vorla

bench-classic: build
	./bench/classic.sh ./$(BUILD)/release/vorla $(RUNS)

clean:
	rm -rf $(BUILD)
