# Two entry points for a newcomer: `make run` and `make test`.
# Each one installs what is missing, configures, builds and then runs.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build setup configure clean

setup:
	@bash scripts/setup.sh

configure: setup
	@bash scripts/configure.sh $(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

clean:
	rm -rf $(BUILD)
