# Thin front over CMake: `make run` builds and starts morvane, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

# The build's own make need not name every directory it enters.
MAKEFLAGS += --no-print-directory
CONFIGURE = cmake -S . -B $(BUILD) --log-level=NOTICE

.PHONY: all build run test install clean

all: build

# A user's build: the two programs, without the tests and benchmarks (and
# the libraries they need) and without turning warnings into errors.
$(BUILD)/CMakeCache.txt:
	$(CONFIGURE) -DBUILD_TESTING=OFF -DMORVANE_BENCHMARKS=OFF $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only what it runs. The session's own ends, the end of input (Ctrl+D, 1)
# and Ctrl+C (130), are morvane's to tell, so make adds no error of its own
# to them; any other status is passed on.
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target morvane
	@$(BUILD)/morvane; status=$$?; [ $$status -eq 1 ] || [ $$status -eq 130 ] || exit $$status

# What the tests need, first: tools/setup.sh installs what is missing when
# run as root, and otherwise says what to install and stops. SETUP= skips it,
# on a machine that has everything by other means.
SETUP ?= bash tools/setup.sh

# Everything, tests and benchmarks, with warnings as errors.
test:
	$(SETUP)
	$(CONFIGURE) -DBUILD_TESTING=ON -DMORVANE_BENCHMARKS=ON -DMORVANE_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
