# The two commands of the quick start (make demo, make test) and a few helpers.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= Release

.PHONY: all setup build test demo bench bench-detect bench-realistic bench-camera clean format

all: build

setup:
	scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	scripts/demo $(BUILD)

bench: build
	scripts/bench $(BUILD)

bench-detect: build
	bench/detect/detect_bench.py $(BUILD) --work $(BUILD)/detect-bench

bench-realistic: build
	bench/detect/realistic_bench.py $(BUILD) --work $(BUILD)/realistic-bench

bench-camera: build
	bench/detect/camera_bench.py $(BUILD) --work $(BUILD)/camera-bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
