# Entry points: `make run` starts the application, `make test` runs every test, `make bench` prints figures.
# Each first installs what is missing (scripts/setup) and rebuilds what changed.
BUILD ?= build
# A Node.js fetched by scripts/fetch-node (only when the system's is too old) comes first.
export PATH := $(CURDIR)/third_party/node/bin:$(PATH)
JOBS ?= $(shell nproc)

# Installation (after `make build`): `make install` lays the app under PREFIX (default /usr/local);
# `make install-user` under ~/.local, and makes it the user's handler of orvelle:// links.
PREFIX ?= /usr/local
USER_PREFIX ?= $(HOME)/.local

.PHONY: setup build run test bench clean install install-user uninstall uninstall-user

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD).configure.log 2>&1 || (cat $(BUILD).configure.log; exit 1)
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@bash scripts/run-app $(BUILD)/orvelle

test: build
	@bash scripts/test $(BUILD)

bench: build
	@bash scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD).configure.log ui/dist

install:
	@bash scripts/install install $(BUILD) $(PREFIX)

install-user:
	@bash scripts/install install $(BUILD) $(USER_PREFIX) --user

uninstall:
	@bash scripts/install uninstall $(BUILD) $(PREFIX)

uninstall-user:
	@bash scripts/install uninstall $(BUILD) $(USER_PREFIX) --user
