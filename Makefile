# make test: installs what is missing, then builds and runs every test under
# each Linux preset and the fuzz preset. make dist: builds the artifacts into
# dist/. make fuzz: runs each fuzz target for FUZZ_SECONDS.
PRESETS ?= linux linux-asan linux-tsan fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps test dist fuzz clean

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

dist: deps
	cmake --preset linux -B build/dist -DORVANTA_TESTS=OFF >/dev/null
	cmake --build build/dist
	cmake --install build/dist --prefix dist

# Each target keeps its corpus under build/fuzz between runs; the committed
# corpus is only read.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	ORVANTA_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz --verbose --timeout $$(( $(FUZZ_SECONDS) + 60 ))

clean:
	rm -rf build dist
