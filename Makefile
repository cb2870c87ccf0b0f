# make (make build): builds the Linux artifacts into build/make, without
# tests, and names them. make help: lists the targets. make test: installs
# what is missing, checks the sources with clang-format and clang-tidy (make
# lint, tools/lint.sh), then builds and runs every test under each preset: the
# Linux ones, the fuzz preset, and the Windows cross builds, whose tests run
# under 64-bit and 32-bit Wine. make dist: builds the artifacts into dist/.
# make release: builds them afresh in build/release-<preset> and writes
# release/: the Windows zip, the Linux tarball, their debugging information,
# and SHA256SUMS (tools/release.py). make, make dist and make release build
# for the data server named by SERVER_HOST, SERVER_ADDRESS, HTTP_PORT and
# STREAM_PORT on make's command line (make dist HTTP_PORT=8080), each one not
# given taking its default from CMakeLists.txt. make fuzz: runs each fuzz
# target for FUZZ_SECONDS. make bench: runs the benchmark suite, then the
# data server's benchmark (BENCH_SERVER_SECONDS a point), the console's cost
# (BENCH_CONSOLE_ROUNDS rounds of BENCH_SERVER_SECONDS) and the stream's
# intake beside its floor (BENCH_INTAKE_RUNS runs of each rate), and writes
# their tables into docs/performance.md.
# make demo: runs the offline kit's demo (tools/demo.sh) on DEMO_HTTP_PORT
# and DEMO_STREAM_PORT. Each target first
# installs what it needs, and only that (tools/install-deps.sh with its
# groups).
PRESETS ?= linux linux-asan linux-tsan fuzz win64 win32
FUZZ_SECONDS ?= 60
WINDOWS_DIST_PRESETS = win64 win32
BENCH_REPETITIONS ?= 100
BENCH_MIN_TIME ?= 0.02
BENCH_RESULTS ?= build/bench/results.json
BENCH_SERVER_SECONDS ?= 3
BENCH_INTAKE_RUNS ?= 3
BENCH_CONSOLE_ROUNDS ?= 3

BUILD_DIR = build/make

# The data server settings as CMake arguments: each one given on the command
# line, quoted for the shell, and every other one removed from the build
# folder's cache, so it takes its default and never an earlier run's value.
SERVER_SETTING_NAMES = SERVER_HOST SERVER_ADDRESS HTTP_PORT STREAM_PORT
SERVER_SETTINGS = $(foreach name,$(SERVER_SETTING_NAMES),$(if $(filter command line,$(origin $(name))),\
  '-DORVANTA_$(name)=$(subst ','\'',$($(name)))',-UORVANTA_$(name)))
# The demo's ports, the same way.
DEMO_SETTING_NAMES = DEMO_HTTP_PORT DEMO_STREAM_PORT
DEMO_SETTINGS = $(foreach name,$(DEMO_SETTING_NAMES),$(if $(filter command line,$(origin $(name))),\
  '-DORVANTA_$(name)=$(subst ','\'',$($(name)))',-UORVANTA_$(name)))

# Whatever is built or packed is stamped with the last commit's time when the
# tree is a git work tree of its own; otherwise SOURCE_DATE_EPOCH stays as the
# environment has it, if at all.
COMMIT_TIME := $(shell [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ] && \
  git log -1 --format=%ct 2>/dev/null)
ifneq ($(COMMIT_TIME),)
export SOURCE_DATE_EPOCH := $(COMMIT_TIME)
endif

# The tests that bound a time or count slow events, which make test-loaded
# runs beside two busy loops per core.
LOADED_TESTS ?= ^(StreamingFeed|StreamingBuild|RequestBuild|Unload)\.|^kit_(stream_limits|faults|host_commands)$$

.PHONY: all build help lint test test-loaded dist release fuzz bench demo clean

all: build

# The Linux modules, orvanta-server and orvanta-host; no tests.
build:
	@tools/install-deps.sh build
	cmake --preset linux -B $(BUILD_DIR) -DORVANTA_TESTS=OFF $(SERVER_SETTINGS) >/dev/null
	cmake --build $(BUILD_DIR)
	@echo "Built in $(BUILD_DIR)/:"
	@for file in request/orvanta.so streaming/orvanta.so server/orvanta-server host/orvanta-host; do \
	  echo "  $(BUILD_DIR)/$$file"; \
	done

help:
	@echo "make          builds the Linux modules, orvanta-server and orvanta-host into $(BUILD_DIR)/ (no tests)"
	@echo "make demo     builds the offline kit and runs a script's cycle against its server (DEMO_HTTP_PORT, DEMO_STREAM_PORT)"
	@echo "make test     checks the sources, then builds and runs every test under every preset, Wine included (PRESETS)"
	@echo "make test-loaded  runs the timing-bound tests with two busy loops per core beside them (LOADED_TESTS)"
	@echo "make lint     checks the sources with clang-format and clang-tidy"
	@echo "make dist     builds the Linux and Windows artifacts into dist/ (SERVER_HOST, SERVER_ADDRESS, HTTP_PORT, STREAM_PORT)"
	@echo "make release  builds every shipped file afresh and packs release/ (the same settings as make dist)"
	@echo "make fuzz     runs each fuzz target for FUZZ_SECONDS ($(FUZZ_SECONDS))"
	@echo "make bench    runs the benchmark suite and writes docs/performance.md"
	@echo "make build    the same as make"
	@echo "make clean    removes build/, dist/ and release/"
	@echo "Each target first installs what it needs and is missing (tools/install-deps.sh)."

lint:
	@tools/install-deps.sh lint
	@tools/lint.sh

test:
	@tools/install-deps.sh tests lint windows fuzz
	@tools/lint.sh
	@set -e; for preset in $(PRESETS); do \
	  echo "== $$preset"; \
	  cmake --preset $$preset >/dev/null; \
	  cmake --build --preset $$preset; \
	  ctest --preset $$preset; \
	done

# The timing-bound tests of the linux preset on a loaded machine: run it
# before committing a change to one of them.
test-loaded:
	@tools/install-deps.sh tests
	cmake --preset linux >/dev/null
	cmake --build --preset linux
	tools/test-loaded.sh linux '$(LOADED_TESTS)'

# The Windows modules are stripped of their debugging information: users copy
# them as they are. strip writes SOURCE_DATE_EPOCH, or else the current time,
# into a PE header it rewrites; 0 keeps the header as the linker wrote it.
dist:
	@tools/install-deps.sh dist
	cmake --preset linux -B build/dist -DORVANTA_TESTS=OFF $(SERVER_SETTINGS) >/dev/null
	cmake --build build/dist
	cmake --install build/dist --prefix dist
	@set -e; for preset in $(WINDOWS_DIST_PRESETS); do \
	  cmake --preset $$preset -B build/dist-$$preset -DORVANTA_TESTS=OFF $(SERVER_SETTINGS) >/dev/null; \
	  cmake --build build/dist-$$preset; \
	  SOURCE_DATE_EPOCH=0 cmake --install build/dist-$$preset --prefix dist --strip; \
	done

release:
	@tools/install-deps.sh release
	@tools/release.py $(SERVER_SETTINGS)

# Each target keeps its corpus under build/fuzz between runs; the committed
# corpus is only read.
fuzz:
	@tools/install-deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	ORVANTA_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz --verbose --timeout $$(( $(FUZZ_SECONDS) + 60 ))

# Repetitions run in random order, so a change in the machine's load during
# the run falls on ours and the floor alike.
bench:
	@tools/install-deps.sh bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	build/bench/bench/orvanta_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_min_time=$(BENCH_MIN_TIME) --benchmark_enable_random_interleaving=true \
	  --benchmark_report_aggregates_only=true \
	  --benchmark_out=$(BENCH_RESULTS) --benchmark_out_format=json
	tools/bench_table.py $(BENCH_RESULTS) docs/performance.md \
	  "make bench BENCH_REPETITIONS=$(BENCH_REPETITIONS) BENCH_MIN_TIME=$(BENCH_MIN_TIME)"
	build/bench/bench/orvanta_server_bench --seconds $(BENCH_SERVER_SECONDS) --doc docs/performance.md
	build/bench/bench/orvanta_console_bench --seconds $(BENCH_SERVER_SECONDS) \
	  --rounds $(BENCH_CONSOLE_ROUNDS) --doc docs/performance.md
	build/bench/bench/orvanta_intake_bench --runs $(BENCH_INTAKE_RUNS) --doc docs/performance.md

demo:
	@tools/install-deps.sh demo
	@tools/demo.sh $(DEMO_SETTINGS)

clean:
	rm -rf build dist release
