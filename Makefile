# make run: switch a demo drive C: made from examples/; make test: build and run every test.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ libgtest-dev attr clang libclang-rt-14-dev libfltk1.3-dev libncurses-dev tmux xvfb xdotool x11-utils imagemagick binutils-mingw-w64-x86-64 desktop-file-utils groff-base strace

.PHONY: all build run test bench fuzz deps clean

all: build

deps:
	@tools/ensure-packages.sh $(PACKAGES)

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash examples/demo.sh $(BUILD)

# The same tests once more in a second tree inside $(BUILD): clang with AddressSanitizer and UBSan,
# the first report ending the process that met it, and the rewrite's fuzzer beside them.
SANITIZE_BUILD ?= $(BUILD)/sanitize
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
FUZZ_TIME ?= 300
build_sanitized = cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_CXX_COMPILER=clang++ \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVERIN_SANITIZE=ON >/dev/null && \
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(build_sanitized)
	@cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# A long fuzz run (FUZZ_TIME seconds) on the corpus in $(SANITIZE_BUILD)/fuzz-corpus.
fuzz: deps
	@$(build_sanitized)
	@$(SANITIZER_ENV) bash tests/fuzz/run_fuzz.sh $(SANITIZE_BUILD)/tests/fuzz/rewrite_fuzz \
	  $(SANITIZE_BUILD)/fuzz-corpus -max_total_time=$(FUZZ_TIME)

clean:
	rm -rf $(BUILD)

bench: build
	@bash bench/run.sh $(BUILD)
