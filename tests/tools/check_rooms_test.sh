#!/usr/bin/env bash
# tools/check_rooms.py over a small tree of its own: a rooms table and files
# that break it once in each way (a quoted include of a room not allowed, a
# system header, the C standard library, Asio and another named library where
# they are not allowed, a file in no room, a folder over its bound, a row it cannot read, a row
# allowing a file that is gone), beside includes each row allows, which must
# pass: a path row before its folder's, a wildcard row, the own folder, a
# quoted name found beside its file or on the include path.
set -euo pipefail
check=$(cd "$(dirname "$0")/../../tools" && pwd)/check_rooms.py
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
mkdir -p docs lib lib/sub app app/console net tests/x/one tests/x/two platform stray
cat >docs/architecture.md <<'TABLE'
| room | may include | system headers |
|---|---|---|
| `lib/` (at most 2 source files) | its own folder, `platform/platform.h` | the C++ standard library |
| `lib/sub/` | `lib/`, `lib/gone.h` (no such file) | the C++ standard library, the C standard library |
| `app/console_*.cpp` | `app/` | the system's own |
| `app/main.cpp` | `net/` | Asio |
| `app/`, `app/*/` | `lib/lib.h`, its own folder | the C++ standard library, Some Library |
| `net/` | `net/` | the system's own, Asio |
| `tests/x/*/` | its own folder, `lib/` | GoogleTest |
| `platform/` | nothing | nothing |
TABLE
cat >lib/lib.h <<'C'
#include <vector>
#include <stdio.h>
#include "platform.h"
#include "local.h"
#include "sub/sub.h"
C
touch lib/local.h lib/three.h lib/sub/sub.h platform/platform.h stray/alone.cpp
cat >lib/sub/sub.cpp <<'C'
#include <stdio.h>
#include "lib/lib.h"
#include "app/app.h"
#include <unistd.h>
C
cat >app/app.h <<'C'
#include <string>
#include <unistd.h>
C
printf '#include <unistd.h>\n#include "app/app.h"\n#include <asio.hpp>\n' >app/console_posix.cpp
printf '#include "lib/local.h"\n#include "app/console/screen.h"\n' >app/console/screen.h
printf '#include "net/net.h"\n#include <asio.hpp>\n' >app/main.cpp
touch net/net.h
printf '#include <asio.hpp>\n#include <sys/socket.h>\n#include <benchmark/benchmark.h>\n' >net/net.cpp
printf '#include <gtest/gtest.h>\n#include "tests/x/one/a.h"\n#include "tests/x/two/b.h"\n' >tests/x/one/a.h
touch tests/x/two/b.h

status=0
python3 "$check" --root "$tree" >output.txt || status=$?
cat >expected.txt <<'OUT'
docs/architecture.md: room app/: cannot read "Some Library"
docs/architecture.md: room lib/sub/ allows lib/gone.h, which does not exist
app/app.h:2: includes <unistd.h>, which room app/ does not allow (docs/architecture.md)
app/console/screen.h:1: includes "lib/local.h", which room app/console/ does not allow (docs/architecture.md)
app/console_posix.cpp:3: includes <asio.hpp>, which room app/console_*.cpp does not allow (docs/architecture.md)
lib/lib.h:2: includes <stdio.h>, which room lib/ does not allow (docs/architecture.md)
lib/lib.h:5: includes "sub/sub.h", which room lib/ does not allow (docs/architecture.md)
lib/sub/sub.cpp:3: includes "app/app.h", which room lib/sub/ does not allow (docs/architecture.md)
lib/sub/sub.cpp:4: includes <unistd.h>, which room lib/sub/ does not allow (docs/architecture.md)
net/net.cpp:3: includes <benchmark/benchmark.h>, which room net/ does not allow (docs/architecture.md)
stray/alone.cpp: in no room of the rooms table (docs/architecture.md)
tests/x/one/a.h:3: includes "tests/x/two/b.h", which room tests/x/one/ does not allow (docs/architecture.md)
lib/: 3 source files, more than 2 (docs/architecture.md)
== rooms: 15 source files in 8 rooms, 13 breaches
OUT
if [ "$status" -ne 1 ] || ! diff -u expected.txt output.txt; then
  echo "FAIL: check_rooms.py exited $status; its output is above, against the expected one"
  exit 1
fi
echo "check_rooms.py: each kind of breach reported, each allowed include passed"
