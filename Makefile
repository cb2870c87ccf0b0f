# make test: installs what is missing, checks the sources with clang-format and
# clang-tidy (make lint, tools/lint.sh), then builds and runs every test under
# each preset: the Linux ones, the fuzz preset, and the Windows cross builds,
# whose tests run under 64-bit and 32-bit Wine. make dist: builds the artifacts
# into dist/. make release: builds them afresh in build/release-<preset> and
# writes release/: the Windows zip, the Linux tarball, their debugging
# information, and SHA256SUMS (tools/release.py). Both build for the data
# server named by SERVER_HOST, SERVER_ADDRESS, HTTP_PORT and STREAM_PORT on
# make's command line (make dist HTTP_PORT=8080), each one not given taking its
# default from CMakeLists.txt. make fuzz: runs each fuzz target for
# FUZZ_SECONDS. make bench: runs the benchmark suite and writes its tables into
# docs/performance.md. make demo: runs the offline kit's demo (tools/demo.sh).
PRESETS ?= linux linux-asan linux-tsan fuzz win64 win32
FUZZ_SECONDS ?= 60
WINDOWS_DIST_PRESETS = win64 win32
BENCH_REPETITIONS ?= 100
BENCH_MIN_TIME ?= 0.02
BENCH_RESULTS ?= build/bench/results.json

# The data server settings as CMake arguments: each one given on the command
# line, quoted for the shell, and every other one removed from the build
# folder's cache, so it takes its default and never an earlier run's value.
SERVER_SETTING_NAMES = SERVER_HOST SERVER_ADDRESS HTTP_PORT STREAM_PORT
SERVER_SETTINGS = $(foreach name,$(SERVER_SETTING_NAMES),$(if $(filter command line,$(origin $(name))),\
  '-DORVANTA_$(name)=$(subst ','\'',$($(name)))',-UORVANTA_$(name)))

# Whatever is built or packed is stamped with the last commit's time when the
# tree is a git work tree of its own; otherwise SOURCE_DATE_EPOCH stays as the
# environment has it, if at all.
COMMIT_TIME := $(shell [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ] && \
  git log -1 --format=%ct 2>/dev/null)
ifneq ($(COMMIT_TIME),)
export SOURCE_DATE_EPOCH := $(COMMIT_TIME)
endif

.PHONY: all deps lint test dist release fuzz bench demo clean

all: test

deps:
	@tools/install-deps.sh

lint: deps
	@tools/lint.sh

test: deps lint
	@set -e; for preset in $(PRESETS); do \
	  echo "== $$preset"; \
	  cmake --preset $$preset >/dev/null; \
	  cmake --build --preset $$preset; \
	  ctest --preset $$preset; \
	done

# The Windows modules are stripped of their debugging information: users copy
# them as they are. strip writes SOURCE_DATE_EPOCH, or else the current time,
# into a PE header it rewrites; 0 keeps the header as the linker wrote it.
dist: deps
	cmake --preset linux -B build/dist -DORVANTA_TESTS=OFF $(SERVER_SETTINGS) >/dev/null
	cmake --build build/dist
	cmake --install build/dist --prefix dist
	@set -e; for preset in $(WINDOWS_DIST_PRESETS); do \
	  cmake --preset $$preset -B build/dist-$$preset -DORVANTA_TESTS=OFF $(SERVER_SETTINGS) >/dev/null; \
	  cmake --build build/dist-$$preset; \
	  SOURCE_DATE_EPOCH=0 cmake --install build/dist-$$preset --prefix dist --strip; \
	done

release: deps
	@tools/release.py $(SERVER_SETTINGS)

# Each target keeps its corpus under build/fuzz between runs; the committed
# corpus is only read.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	ORVANTA_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz --verbose --timeout $$(( $(FUZZ_SECONDS) + 60 ))

# Repetitions run in random order, so a change in the machine's load during
# the run falls on ours and the floor alike.
bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	build/bench/bench/orvanta_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_min_time=$(BENCH_MIN_TIME) --benchmark_enable_random_interleaving=true \
	  --benchmark_report_aggregates_only=true \
	  --benchmark_out=$(BENCH_RESULTS) --benchmark_out_format=json
	tools/bench_table.py $(BENCH_RESULTS) docs/performance.md \
	  "make bench BENCH_REPETITIONS=$(BENCH_REPETITIONS) BENCH_MIN_TIME=$(BENCH_MIN_TIME)"

demo: deps
	@tools/demo.sh

clean:
	rm -rf build dist release
