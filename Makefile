# Top-level entry points. `make run` and `make test` each do all the set-up
# and building they need, so either works as the first command on a fresh
# Debian machine.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
# The end-to-end suites need a binary that accepts WebDriver automation; the
# release binary that `make run` starts never does.
E2E_BUILD_DIR ?= build-e2e
# Local builds ask the teaching-assistant stand-in of local-cloud; a build for
# the real service passes TVR_MESSAGES_API_URL=https://api.anthropic.com.
TVR_MESSAGES_API_URL ?= http://127.0.0.1:9500
HOST_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTVR_PAGE_DIST=$(CURDIR)/page/dist -DTVR_MESSAGES_API_URL=$(TVR_MESSAGES_API_URL)
# The host suites once more under AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_FLAGS = -O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all

# `make package` embeds the production page build, which takes the
# deployment's settings from the environment (see the README).
PACKAGE_BUILD_DIR ?= build-release
PACKAGE_MESSAGES_API_URL ?= https://api.anthropic.com

.PHONY: setup build build-page build-host build-host-tests build-e2e build-sanitize fuzz run test clean package package-local

setup:
	@scripts/setup.sh

build: setup build-page build-host

build-page:
	@npm --prefix page run --silent build

build-host: build-page
	@cmake -S host -B $(BUILD_DIR) $(HOST_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j2 --target tavrel-student tvr-commands

build-host-tests: build-host
	@cmake --build $(BUILD_DIR) -j2

build-e2e: build-page
	@cmake -S host -B $(E2E_BUILD_DIR) $(HOST_FLAGS) -DTVR_AUTOMATION=ON >/dev/null
	@cmake --build $(E2E_BUILD_DIR) -j2 --target tavrel-student

package-local: build
	@packaging/make-deb.sh $(BUILD_DIR)

package: setup
	@npm --prefix page run --silent build:production -- --outDir dist-production
	@cmake -S host -B $(PACKAGE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTVR_PAGE_DIST=$(CURDIR)/page/dist-production \
		-DTVR_MESSAGES_API_URL=$(PACKAGE_MESSAGES_API_URL) >/dev/null
	@packaging/make-deb.sh $(PACKAGE_BUILD_DIR)

build-sanitize: setup
	@cmake --log-level=ERROR -S host -B build-sanitize -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="$(SANITIZE_FLAGS)" -DTVR_PAGE_DIST=/nonexistent >/dev/null
	@cmake --build build-sanitize -j2 --target tvr_host_tests

fuzz: setup
	@scripts/fuzz.sh

run: build
	@TVR_MESSAGES_API_URL=$(TVR_MESSAGES_API_URL) scripts/run.sh $(BUILD_DIR)/tavrel-student

test: setup build build-host-tests build-e2e build-sanitize package-local
	@scripts/test-all.sh

clean:
	rm -rf $(BUILD_DIR) $(E2E_BUILD_DIR) $(PACKAGE_BUILD_DIR) build-sanitize build-fuzz page/dist page/dist-production
