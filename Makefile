# The two commands a user needs: `make run` starts a local sysop session in
# this terminal, `make test` builds everything and runs the tests (then
# once more, built with AddressSanitizer and UndefinedBehaviorSanitizer).
# `make fuzz` runs every fuzz target for FUZZ_SECONDS (tools/fuzz.sh).
# `make bench` prints the performance figures beside their goals (BENCHMARKS.md).
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test asan fuzz bench clean deps install uninstall package

all: build

deps:
	@tools/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOX_WERROR=ON

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target voxtrellan
	@tools/demo.sh $(BUILD)/voxtrellan

# The dead-link test needs nftables; without it (or without root) it is
# skipped, so a missing package does not stop the run.
test: build asan
	-@tools/deps.sh --with-net
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOX_WERROR=ON -DVOX_SANITIZE=ON

asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh

# `make bench` builds the benchmarks optimised in their own directory and
# prints each figure beside its goal (BENCHMARKS.md says what each means).
BENCH_BUILD ?= build-bench
# The many-calls benchmark keeps its calls at the menu this long (the
# minute its figures are meant for; lower it for a quicker run).
NODES_SECONDS ?= 60

bench:
	@tools/deps.sh --with-tools
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVOX_WERROR=ON -DVOX_TESTS=OFF -DVOX_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@set -e; log=$(BENCH_BUILD)/bench.log; : > $$log; \
	$(BENCH_BUILD)/door_bench | tee -a $$log; \
	$(BENCH_BUILD)/attach_bench | tee -a $$log; \
	$(BENCH_BUILD)/wait_bench | tee -a $$log; \
	$(BENCH_BUILD)/send_file_bench | tee -a $$log; \
	$(BENCH_BUILD)/emulator_bench --benchmark_color=false | tee -a $$log; \
	$(BENCH_BUILD)/poll_commands_bench | tee -a $$log; \
	$(BENCH_BUILD)/nodes_bench --seconds $(NODES_SECONDS) | tee -a $$log; \
	$(BENCH_BUILD)/save_bench | tee -a $$log; \
	$(BENCH_BUILD)/rlogin_bench | tee -a $$log; \
	echo; echo "Figures and goals:"; grep -e ' goal ' -e '(for comparison)' $$log

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzzers build-bench

# `make install` copies the door, its manual page, the example welcome
# screens, the documentation and the kit with its example door under
# PREFIX, inside DESTDIR when that is given (a staging tree). CMake lists what it wrote in
# $(BUILD)/install_manifest.txt; the list is kept per destination, so an
# install elsewhere (a test's scratch tree) never loses the record that
# `make uninstall` needs to remove exactly what this install wrote.
PREFIX ?= /usr/local
DESTDIR ?=
DEST := $(if $(DESTDIR),$(abspath $(DESTDIR)))
MANIFEST = $(BUILD)/installed$(abspath $(DEST)$(PREFIX))/install_manifest.txt

install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target installables
	DESTDIR="$(DEST)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@mkdir -p "$(dir $(MANIFEST))"
	@mv $(BUILD)/install_manifest.txt "$(MANIFEST)"

uninstall:
	@dist/uninstall.sh "$(MANIFEST)" "$(PREFIX)" "$(DEST)"

# `make package` builds the Debian package of the same files under /usr
# (dist/package.cmake): $(PACKAGE_DIR)/voxtrellan_VERSION-1_ARCH.deb, to
# install with `apt install ./voxtrellan_*.deb`.
PACKAGE_DIR ?= $(BUILD)

package: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target installables
	cpack --config $(BUILD)/CPackConfig.cmake -B "$(abspath $(PACKAGE_DIR))"
