# Thin wrapper around CMake and Ninja. Each command installs what it needs
# first: as root on a Debian machine with apt-get, otherwise it names the
# package to install in one line.
#   make run [ARGS="-f file.bat"]   build the optimised shell and start it
#   make run-window                 build the window program and start it
#   make test                       build and run every test (release and sanitizer builds)
#   make deps                       install what the window program and its tests need
#   make bench                      the benchmarks of bench/ (bench-classic [RUNS="manners64 objects64 ..."])
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja
FUZZ_SECONDS ?= 60

.PHONY: all configure build console run run-window deps build-deps test-deps test test-release test-asan \
        test-no-gtest fuzz bench bench-simple bench-classic clean

# What each command needs, as CHECK:PACKAGE[,PACKAGE...] pairs: a command
# looked up on the PATH, or a file (a path starting with /), and the Debian
# packages that bring it. This is the one list of the project's packages.
#  - the console program: a C and C++20 compiler, CMake and Ninja;
BUILD_NEEDS  = cmake:cmake ninja:ninja-build cc:gcc c++:g++
#  - the tests: GoogleTest, clang for the fuzz targets, and an independent
#    fuzzy-logic library against which defuzzification is checked;
TEST_NEEDS   = /usr/include/gtest/gtest.h:libgtest-dev clang++:clang \
               /usr/include/fl/Headers.h:fuzzylite,libfuzzylite-dev
#  - the window program's toolkit, and the X server, key typing, screen
#    capture, clipboard setting, window manager and window geometry tools
#    of its end-to-end tests.
WINDOW_NEEDS = /usr/include/FL/Fl.H:libfltk1.3-dev Xvfb:xvfb xdotool:xdotool import:imagemagick \
               openbox:openbox xwininfo:x11-utils \
               xclip:xclip

# Shell text: installs the packages named in $missing, or says in one line
# which to install and stops.
APT_INSTALL = if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    echo "installing$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing packages:$$missing (install them, e.g. apt-get install$$missing, then try again)"; \
	    exit 1; \
	  fi; \
	fi

# $(call install_missing,NEEDS): installs the packages of the checks that fail.
define install_missing
	@missing=""; \
	for need in $(1); do \
	  what=$${need%%:*}; packages=$$(echo "$${need#*:}" | tr , ' '); \
	  case "$$what" in /*) [ -e "$$what" ] ;; *) command -v "$$what" >/dev/null 2>&1 ;; esac || \
	    missing="$$missing $$packages"; \
	done; \
	$(APT_INSTALL)
endef

all: build

build-deps:
	$(call install_missing,$(BUILD_NEEDS))

# The tests' packages, then the libFuzzer runtime packaged for the clang
# version the machine has.
test-deps: build-deps
	$(call install_missing,$(TEST_NEEDS) $(WINDOW_NEEDS))
	@major=$$(clang++ -dumpversion | cut -d. -f1); missing=""; \
	find /usr/lib/llvm-"$$major" -name 'libclang_rt.fuzzer*.a' 2>/dev/null | grep -q . || \
	  missing=" libclang-rt-$$major-dev"; \
	$(APT_INSTALL)

deps: build-deps
	$(call install_missing,$(WINDOW_NEEDS))

configure: build-deps
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	cmake --build $(BUILD)/release -j $(JOBS)

# The console program alone: no test framework needed.
console: configure
	cmake --build $(BUILD)/release -j $(JOBS) --target vorla

run: console
	./$(BUILD)/release/vorla $(ARGS)

run-window: deps
	$(MAKE) build
	./$(BUILD)/release/vorla-window $(ARGS)

test-release: test-deps build
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)

# A build folder that cannot see GoogleTest still builds the console
# program, which answers at its prompt: what a first `make run` meets.
test-no-gtest: build-deps
	cmake -S . -B $(BUILD)/no-gtest $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
	cmake --build $(BUILD)/no-gtest -j $(JOBS) --target vorla >/dev/null
	@answer=$$(echo '(+ 1 2)' | ./$(BUILD)/no-gtest/vorla | sed -n 's/^VORLA> //p' | head -1); \
	if [ "$$answer" = 3 ]; then echo "console without GoogleTest: builds and answers (+ 1 2) with 3"; \
	else echo "console without GoogleTest: (+ 1 2) answered '$$answer'"; exit 1; fi

test-asan: test-deps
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
fuzz: test-deps
	@if command -v clang++ >/dev/null 2>&1; then \
	  cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORLA_FUZZ=ON -DVORLA_TESTS=OFF >/dev/null && \
	  cmake --build $(BUILD)/fuzz -j $(JOBS) && \
	  tests/fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SECONDS); \
	else echo "clang++ not found: fuzz targets skipped"; fi

test: test-release test-asan fuzz test-no-gtest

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
