# make run: switch a demo drive C: made from examples/; make test: build and run every test;
# make install: cmake --install under PREFIX, staged in DESTDIR if given; make uninstall: remove
# what it wrote.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
# Where tools/ensure-packages.sh keeps apt-get's lines, shown when an installation fails.
export PACKAGES_LOG ?= $(abspath $(BUILD))/packages.log
# What building needs, and what the tests need on top: attr for setfattr, clang for the
# sanitizer tree and the fuzzer, tmux and Xvfb (with xdotool, xwininfo and ImageMagick) to answer
# real boxes, windres, desktop-file-validate and groff to check the resources, strace to fail and
# kill at chosen system calls, e2fsprogs for the nearly full ext4 volume, procps (ps) for what
# the box tests left running; for disk images, sfdisk and mkfs.fat to make them, mtools and
# fsck.fat to read and check them, qemu-img and qemu-nbd to make and serve test disks, and
# qemu-storage-daemon (qemu-system-common) to serve the other disk formats, nbdkit to serve
# a disk without FUA and log what it was asked; QEMU, a kernel,
# busybox, cpio, fatattr and binutils for the VM that mounts FAT disks with the kernel's own
# drivers. libnbd-dev brings libnbd's header and the library, which the program loads only for an
# NBD disk; nlohmann-json3-dev reads what qemu-storage-daemon says.
BUILD_PACKAGES := cmake make g++ libfltk1.3-dev libncurses-dev libnbd-dev nlohmann-json3-dev
IMAGE_PACKAGES := fdisk dosfstools mtools qemu-utils qemu-system-common
# The demo sets and shows DOS attributes with setfattr and getfattr, and makes a disk image.
RUN_PACKAGES := $(BUILD_PACKAGES) attr $(IMAGE_PACKAGES)
# make deb: dpkg-shlibdeps, dpkg-gencontrol and lintian.
DEB_PACKAGES := dpkg-dev lintian
TEST_PACKAGES := $(BUILD_PACKAGES) $(IMAGE_PACKAGES) libgtest-dev attr clang libclang-rt-14-dev \
	tmux xvfb xdotool x11-utils imagemagick binutils-mingw-w64-x86-64 desktop-file-utils \
	groff-base strace e2fsprogs procps qemu-system-x86 linux-image-amd64 busybox-static cpio \
	fatattr binutils nbdkit $(DEB_PACKAGES)
# The Windows build, tolverin.exe, with Debian's MinGW-w64; its tests add Wine (wine32, from the
# i386 architecture), icoutils to read its resources back, and Xvfb with the box tests' tools.
WINDOWS_BUILD ?= build-windows
WINDOWS_PACKAGES := cmake make gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686
WINDOWS_TEST_PACKAGES := $(WINDOWS_PACKAGES) wine wine32 icoutils strace
# The benchmark's tools on top of the build: callgrind, strace, setfattr, and the image's.
BENCH_PACKAGES := $(BUILD_PACKAGES) valgrind strace attr $(IMAGE_PACKAGES)

.PHONY: all build run install uninstall deb test bench fuzz deps run-deps test-deps \
	windows-test-deps windows clean

all: build

deps:
	@tools/ensure-packages.sh $(BUILD_PACKAGES)

run-deps:
	@tools/ensure-packages.sh $(RUN_PACKAGES)

# Everything make test needs, the Windows tests' too, in one step (one command to run as root).
test-deps:
	@tools/ensure-packages.sh --architecture i386 $(TEST_PACKAGES) $(WINDOWS_TEST_PACKAGES)

windows-test-deps:
	@tools/ensure-packages.sh --architecture i386 $(WINDOWS_TEST_PACKAGES)

# configure(TESTING): the release tree, with or without its tests.
configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(1) >/dev/null

build: deps
	@$(call configure,)
	@cmake --build $(BUILD) -j $(JOBS)

# quiet_build(TARGET, TREE, WHAT, COMMAND): the command, its lines in TREE/build.log, shown
# when it fails.
quiet_build = mkdir -p $(2) && echo "make $(1): building $(3) (its lines go to $(2)/build.log)" && \
	{ $(4); } >$(2)/build.log 2>&1 || \
	{ tail -n 40 $(2)/build.log; echo "make $(1): the build failed ($(2)/build.log)" >&2; exit 1; }

# The demo's own lines only: the build's go to a log, shown when the build fails.
run: run-deps
	@$(call configure,)
	@$(call quiet_build,run,$(BUILD),$(BUILD)/tolverin,cmake --build $(BUILD) -j $(JOBS))
	@bash examples/demo.sh $(BUILD)

# Where this user may not write, both say what to run instead.
install: build
	@tools/install.sh install $(BUILD) "$(PREFIX)" "$(DESTDIR)"

uninstall:
	@tools/install.sh uninstall $(BUILD) "$(PREFIX)"

# tolverin.exe for 32-bit Windows, in its own tree.
windows:
	@tools/ensure-packages.sh $(WINDOWS_PACKAGES)
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Debian package, from a release tree of its own in $(BUILD)/deb (see packaging/make-deb.sh).
deb: deps
	@tools/ensure-packages.sh $(DEB_PACKAGES)
	@package=$$(bash packaging/make-deb.sh $(BUILD)/deb $(JOBS)) && \
	  lintian --fail-on error "$$package" && echo "make deb: $$package"

# The same tests once more in a second tree inside $(BUILD): clang with AddressSanitizer and UBSan,
# the first report ending the process that met it, and the rewrite's fuzzer beside them.
SANITIZE_BUILD ?= $(BUILD)/sanitize
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
FUZZ_TIME ?= 300
build_sanitized = cmake -S . -B $(SANITIZE_BUILD) \
	-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVERIN_SANITIZE=ON \
	-DBUILD_TESTING=ON >/dev/null && cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# Quiet: each tree's build lines and every test's line go to logs in the tree; a failure's
# output, the summary and each skipped test's reason are shown.
test: test-deps
	@$(call configure,-DBUILD_TESTING=ON)
	@$(call quiet_build,test,$(BUILD),the tests in $(BUILD),cmake --build $(BUILD) -j $(JOBS))
	@tools/run-tests.sh $(BUILD) $(JOBS)
	@$(call quiet_build,test,$(SANITIZE_BUILD),the sanitized tests in $(SANITIZE_BUILD),$(build_sanitized))
	@$(SANITIZER_ENV) tools/run-tests.sh $(SANITIZE_BUILD) $(JOBS)

# Long fuzz runs (FUZZ_TIME seconds each): the rewrite on $(SANITIZE_BUILD)/fuzz-corpus, then
# disk images on $(SANITIZE_BUILD)/image-fuzz-corpus.
fuzz: test-deps
	@$(build_sanitized)
	@$(SANITIZER_ENV) bash tests/fuzz/run_fuzz.sh $(SANITIZE_BUILD)/tests/fuzz/rewrite_fuzz \
	  $(SANITIZE_BUILD)/fuzz-corpus -max_total_time=$(FUZZ_TIME)
	@$(SANITIZER_ENV) bash tests/fuzz/run_image_fuzz.sh $(SANITIZE_BUILD)/tests/fuzz/image_fuzz \
	  $(SANITIZE_BUILD)/image-fuzz-corpus -max_total_time=$(FUZZ_TIME)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)

BENCH_TOOLS := timer make_boot_file io_floor openat2_shim

bench: build
	@tools/ensure-packages.sh $(BENCH_PACKAGES)
	@cmake --build $(BUILD) -j $(JOBS) --target $(BENCH_TOOLS) >/dev/null
	@bash bench/run.sh $(BUILD)
