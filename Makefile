# make test: installs what is missing, then builds and runs every test under
# each preset: the Linux ones and the fuzz preset. The Windows cross builds,
# whose tests run under 64-bit and 32-bit Wine, run with
# make test PRESETS="win64 win32". make dist: builds the artifacts into dist/.
# make fuzz: runs each fuzz target for FUZZ_SECONDS. make demo: runs the offline
# kit's demo (tools/demo.sh).
PRESETS ?= linux linux-asan linux-tsan fuzz
FUZZ_SECONDS ?= 60
WINDOWS_DIST_PRESETS = win64 win32

.PHONY: all deps test dist fuzz demo clean

all: test

deps:
	@tools/install-deps.sh

test: deps
	@set -e; for preset in $(PRESETS); do \
	  echo "== $$preset"; \
	  cmake --preset $$preset >/dev/null; \
	  cmake --build --preset $$preset; \
	  ctest --preset $$preset; \
	done

# The Windows modules are stripped of their debugging information: users copy
# them as they are.
dist: deps
	cmake --preset linux -B build/dist -DORVANTA_TESTS=OFF >/dev/null
	cmake --build build/dist
	cmake --install build/dist --prefix dist
	@set -e; for preset in $(WINDOWS_DIST_PRESETS); do \
	  cmake --preset $$preset -B build/dist-$$preset -DORVANTA_TESTS=OFF >/dev/null; \
	  cmake --build build/dist-$$preset; \
	  cmake --install build/dist-$$preset --prefix dist --strip; \
	done

# Each target keeps its corpus under build/fuzz between runs; the committed
# corpus is only read.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	ORVANTA_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz --verbose --timeout $$(( $(FUZZ_SECONDS) + 60 ))

demo: deps
	@tools/demo.sh

clean:
	rm -rf build dist
