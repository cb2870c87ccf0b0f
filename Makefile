# make test: installs what is missing, then builds and runs every test under
# each Linux preset. make dist: builds the artifacts into dist/. make demo:
# runs the offline kit's demo (tools/demo.sh).
PRESETS ?= linux linux-asan linux-tsan

.PHONY: all deps test dist demo clean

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

demo: deps
	@tools/demo.sh

clean:
	rm -rf build dist
