# Set-up and test entry points over CMake.
#   make run   builds the engine and starts it at the console
#   make test  builds the 64-bit, 32-bit and sanitizer targets and runs every test

JOBS ?= $(shell nproc)
BUILD := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
# The test data is tests/data unless TAVI_DATA_DIR names another folder (for
# the CMake configuration and the fuzz and sanitizer data scripts alike).
DATA_FLAGS :=
ifdef TAVI_DATA_DIR
DATA_FLAGS := -DTAVI_DATA_DIR=$(abspath $(TAVI_DATA_DIR))
export TAVI_DATA_DIR := $(abspath $(TAVI_DATA_DIR))
endif
RUN_DIR := $(BUILD)/run

.PHONY: all run test deps build64 build32 buildasan test64 test32 testasan clean

all: build64

# Kernels without i386 support run the 32-bit target under qemu's user-mode emulator.
deps:
	@tools/ensure-packages.sh cmake g++-multilib googletest libbenchmark-dev pgn-extract
	@tools/ensure-packages.sh $$(tools/i386-emulator.sh --package)

$(BUILD)/x64/Makefile:
	cmake -S . -B $(BUILD)/x64 $(CMAKE_FLAGS) $(DATA_FLAGS)
$(BUILD)/x86/Makefile: | deps
	cmake -S . -B $(BUILD)/x86 $(CMAKE_FLAGS) $(DATA_FLAGS) -DTAVI_M32=ON \
	  -DCMAKE_CROSSCOMPILING_EMULATOR="$$(tools/i386-emulator.sh)"
$(BUILD)/asan/Makefile:
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_SANITIZE=ON $(DATA_FLAGS)

build64: $(BUILD)/x64/Makefile
	cmake --build $(BUILD)/x64 -j $(JOBS)
build32: $(BUILD)/x86/Makefile
	cmake --build $(BUILD)/x86 -j $(JOBS)
buildasan: $(BUILD)/asan/Makefile
	cmake --build $(BUILD)/asan -j $(JOBS)

test64: build64
	cd $(BUILD)/x64 && ctest --output-on-failure -j $(JOBS)
test32: build32
	cd $(BUILD)/x86 && ctest --output-on-failure -j $(JOBS)
testasan: buildasan
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)

test: deps test64 test32 testasan fuzz sanitize-data

# The working directory gets the bitbase, a book and a tavi.ini once; files
# already there are left alone.
run: build64
	@tools/prepare-run.sh $(BUILD)/x64 $(RUN_DIR)
	cd $(RUN_DIR) && ../x64/tavi

clean:
	rm -rf $(BUILD)

# Robustness: every fuzz target for a short time (part of test), long runs,
# and the sanitizer build over all shared data.
FUZZ_SECONDS ?= 15
FUZZ_LONG_SECONDS ?= 1800
FUZZ_JOBS ?= $(if $(filter-out 1 2 3,$(JOBS)),4,$(JOBS))
.PHONY: fuzz fuzz-long sanitize-data soak
fuzz:
	tools/fuzz.sh -j $(FUZZ_JOBS) $(FUZZ_SECONDS)
fuzz-long:
	FUZZ_BUILD=$(CURDIR)/$(BUILD)/fuzz-long tools/fuzz.sh -j $(FUZZ_JOBS) -o $(BUILD)/fuzz-long.txt $(FUZZ_LONG_SECONDS)
sanitize-data: buildasan
	tools/sanitize-data.sh $(BUILD)/asan
# Long games under xboard against other engines (not part of test).
SOAK_GAMES ?= 50
soak: build64
	tools/soak.sh -n $(SOAK_GAMES) -j $(FUZZ_JOBS) -b $(CURDIR)/$(BUILD)/x64 -o $(CURDIR)/$(BUILD)/soak
