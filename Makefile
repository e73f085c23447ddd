# Set-up and test entry points over CMake.
#   make run    builds the engine and the bitbase and starts the engine at the console
#   make test   builds the 64-bit, 32-bit and sanitizer targets and runs every test
#   make clean  removes the build trees; the console's folder run/ stays

JOBS ?= $(shell nproc)
BUILD := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
# A path may hold blanks and quotes (`~/My Chess/tavi`): every path built from
# this folder goes to the shell as one quoted word.
quote = '$(subst ','\'',$(1))'
# One data folder for every step of a command: tests/data unless TAVI_DATA_DIR
# names another, a relative one taken from here (make's own path functions
# would split it at a blank). Every configure is given it, and the fuzz and
# sanitizer data scripts read it from the environment.
TAVI_DATA_DIR ?= tests/data
override TAVI_DATA_DIR := $(if $(filter /%,$(firstword $(TAVI_DATA_DIR))),,$(CURDIR)/)$(TAVI_DATA_DIR)
export TAVI_DATA_DIR
DATA_FLAGS := -DTAVI_DATA_DIR=$(call quote,$(TAVI_DATA_DIR))
# The tests and benchmarks: the test targets require them (the 32-bit and
# sanitizer trees have no benchmarks), the other build targets build them
# when their packages are installed, `make run` leaves them out of a tree it
# configures.
PARTS := -DTAVI_TESTS=AUTO -DTAVI_BENCH=AUTO
TEST_FLAGS := -DTAVI_TESTS=ON -DTAVI_BENCH=ON
# The console's working directory holds the user's own files (tavi.ini, books,
# results, logs): it lives beside the build trees, never inside them. An
# older checkout kept it in build/run; `make run` moves that one over once.
RUN_DIR := run
OLD_RUN_DIR := $(BUILD)/run

.PHONY: all run test deps deps-engine deps32 build64 build32 buildasan test64 test32 testasan clean

all: build64

# What building the engine and the bitbase needs (make is there already).
deps-engine:
	@tools/ensure-packages.sh cmake g++
# The 32-bit target: kernels without i386 support run it under qemu's
# user-mode emulator.
deps32: deps-engine
	@tools/ensure-packages.sh g++-multilib
	@tools/ensure-packages.sh $$(tools/i386-emulator.sh --package)
# Everything the tests need.
deps: deps-engine deps32
	@tools/ensure-packages.sh googletest libbenchmark-dev pgn-extract

# Each build configures its tree first: CMake keeps what it already has and
# takes the data folder and the parts asked for by this command.
configure64 = cmake -S . -B $(BUILD)/x64 $(CMAKE_FLAGS) $(DATA_FLAGS) $(1)
configure32 = cmake -S . -B $(BUILD)/x86 $(CMAKE_FLAGS) $(DATA_FLAGS) -DTAVI_M32=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$$(tools/i386-emulator.sh)" $(1)
configureasan = cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_SANITIZE=ON $(DATA_FLAGS) $(1)

build64: deps-engine
	$(call configure64,$(PARTS))
	cmake --build $(BUILD)/x64 -j $(JOBS)
build32: deps32
	$(call configure32,$(PARTS))
	cmake --build $(BUILD)/x86 -j $(JOBS)
buildasan: deps-engine
	$(call configureasan,$(PARTS))
	cmake --build $(BUILD)/asan -j $(JOBS)

test64: PARTS := $(TEST_FLAGS)
test64: build64
	cd $(BUILD)/x64 && ctest --output-on-failure -j $(JOBS)
test32: PARTS := $(TEST_FLAGS)
test32: build32
	cd $(BUILD)/x86 && ctest --output-on-failure -j $(JOBS)
testasan: PARTS := $(TEST_FLAGS)
testasan: buildasan
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)

test: deps test64 test32 testasan fuzz sanitize-data

# Only the engine and the bitbase, in the 64-bit tree (configured once). The
# working directory gets the bitbase, a book and a tavi.ini once; files
# already there are left alone. The build's sub-makes keep quiet about the
# directories they enter. The program is named from here: run/ may be a
# link to a folder elsewhere, where `..` is not this checkout.
run: deps-engine
	@[ -f $(BUILD)/x64/Makefile ] || $(call configure64,-DTAVI_TESTS=OFF -DTAVI_BENCH=OFF)
	cmake --build $(BUILD)/x64 -j $(JOBS) --target engine -- --no-print-directory
	@tools/prepare-run.sh $(BUILD)/x64 $(RUN_DIR) $(OLD_RUN_DIR)
	cd $(RUN_DIR) && $(call quote,$(CURDIR)/$(BUILD)/x64/tavi)

# Everything under build/ is the builds' own but an old run folder there.
# build/ may be a link to a folder elsewhere: its contents go, the link stays.
clean:
	@[ ! -d $(BUILD) ] || find -H $(BUILD) -mindepth 1 -maxdepth 1 ! -path $(OLD_RUN_DIR) -exec rm -rf {} +
	@[ ! -d $(BUILD) ] || [ -L $(BUILD) ] || rmdir --ignore-fail-on-non-empty $(BUILD)

# Robustness: every fuzz target for a short time (part of test), long runs,
# and the sanitizer build over all shared data.
FUZZ_SECONDS ?= 15
FUZZ_LONG_SECONDS ?= 1800
FUZZ_JOBS ?= $(if $(filter-out 1 2 3,$(JOBS)),4,$(JOBS))
.PHONY: fuzz fuzz-long sanitize-data soak
fuzz:
	tools/fuzz.sh -j $(FUZZ_JOBS) $(FUZZ_SECONDS)
fuzz-long:
	FUZZ_BUILD=$(call quote,$(CURDIR)/$(BUILD)/fuzz-long) tools/fuzz.sh -j $(FUZZ_JOBS) -o $(BUILD)/fuzz-long.txt $(FUZZ_LONG_SECONDS)
sanitize-data: buildasan
	tools/sanitize-data.sh $(BUILD)/asan
# Long games under xboard against other engines (not part of test).
SOAK_GAMES ?= 50
soak: build64
	tools/soak.sh -n $(SOAK_GAMES) -j $(FUZZ_JOBS) -b $(call quote,$(CURDIR)/$(BUILD)/x64) -o $(call quote,$(CURDIR)/$(BUILD)/soak)
