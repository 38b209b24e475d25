# Zefra DoZA: `make run` starts the product, `make test` runs every test suite.
# Both install what they need (Debian packages, npm packages, the SFU worker) on first use.

API_BASE_URL ?= http://127.0.0.1:8787
PLUGIN_HOST_ORIGIN ?= http://127.0.0.1:8788
BUILD ?= build
# Empty: the machine's development key (scripts/dev-update-key.sh).
UPDATE_PUBLIC_KEY ?=
export ZEFRA_BUILD := $(abspath $(BUILD))
export ZEFRA_API_BASE_URL := $(API_BASE_URL)
export ZEFRA_PLUGIN_HOST_ORIGIN := $(PLUGIN_HOST_ORIGIN)
export ZEFRA_UPDATE_PUBLIC_KEY := $(UPDATE_PUBLIC_KEY)

.PHONY: all run test lint deps ui host service bench clean windows install-user deb

all: host service

deps:
	@scripts/setup.sh

ui: deps
	@scripts/build-ui.sh

host: ui
	@scripts/build-host.sh

# The Qt-free host libraries, the bridge and their tests for Windows (MinGW-w64); `make test`
# runs them under Wine.
windows: deps
	@scripts/build-windows.sh

# The development service runs from its TypeScript sources (tsx); nothing to compile.
service: deps

run: host service
	@scripts/run.sh

# Does its own set-up (the same scripts as deps), so that the SFU worker builds beside the rest.
test:
	@scripts/test.sh

# The program for this user, in ~/.local (it can update itself there).
install-user: host
	@scripts/install-user.sh

# The Debian package, into $(BUILD)/packages/ (it is updated through the system's package manager).
deb: host
	@scripts/make-deb.sh

# Style and layering only (also part of `make test`).
lint: deps
	@scripts/lint.sh

bench: host
	@bash -c ". scripts/xvfb.sh && start_xvfb && node scripts/bench-host-startup.mjs; s=$$?; stop_xvfb; exit $$s"

clean:
	rm -rf $(BUILD) ui/dist
