# make run: switch a demo drive C: made from examples/; make test: build and run every test.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ libgtest-dev attr

.PHONY: all build run test bench fuzz deps clean

all: build

deps:
	@tools/ensure-packages.sh $(PACKAGES)

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash examples/demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

bench: build
	@bash bench/run.sh $(BUILD)
