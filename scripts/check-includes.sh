#!/usr/bin/env bash
# Compiles source files alone (-fsyntax-only: no unity batch, no precompiled header), as a plain
# build does, so that a file that does not include what it uses fails: the unity builds and the
# precompiled headers of scripts/test.sh hide it.
#   scripts/check-includes.sh          every file of the build with the GUI
#   scripts/check-includes.sh FILE...  only these (.cpp files of the build)
#   scripts/check-includes.sh --since REV
#                                      the .cpp files changed since REV, and those that include
#                                      a header changed since then directly (what CI checks: the files a
#                                      merge or a commit changed; every file costs as much as
#                                      two unity builds)
# The build without the GUI compiles the same files, a few with fewer include folders: its unity
# build (scripts/test.sh --tsan) fails where one of them includes a GUI header.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --since ]; then
  [ $# -eq 2 ] || { echo "usage: scripts/check-includes.sh [--since REV | FILE...]" >&2; exit 2; }
  git rev-parse -q --verify "$2^{commit}" >/dev/null || { echo "check-includes: no commit $2" >&2; exit 2; }
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$2" HEAD -- '*.cpp' '*.h')
  files=()
  headers=()
  for f in "${changed[@]}"; do
    case "$f" in
      *.cpp) files+=("$f") ;;
      *.h) headers+=("$f") ;;
    esac
  done
  # A header's includers name it by its path below src/ or tests/ (or the file's own folder).
  for h in "${headers[@]}"; do
    name=${h#src/}
    name=${name#tests/}
    mapfile -t -O "${#files[@]}" files < <(git grep -l -F -e "#include \"$name\"" -e "#include \"$(basename "$h")\"" -- '*.cpp' || true)
  done
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u | sed '/^$/d')
  if [ ${#files[@]} -eq 0 ]; then
    echo "check-includes: no source file changed since $2"
    exit 0
  fi
  set -- --known-only "${files[@]}"
fi
# Configured only, never built: its compile commands are all this needs.
generator=()
[ ! -f build-includes/CMakeCache.txt ] && command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build-includes "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE= \
  -DCMAKE_UNITY_BUILD=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DSORVI_GUI=ON -DSORVI_BENCH=ON >/dev/null
python3 - "$(nproc)" "$@" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys
with open("build-includes/compile_commands.json") as f:
    commands = {e["file"]: e for e in json.load(f)}
names = sys.argv[2:]
known_only = names[:1] == ["--known-only"]  # changed files the build does not compile (fuzz targets) left out
if known_only:
    names = names[1:]
wanted = {os.path.realpath(name) for name in names}
unknown = sorted(wanted - commands.keys())
if known_only:
    wanted -= set(unknown)
    if not wanted:
        sys.exit(0)
elif unknown:
    sys.exit("check-includes: not compiled by the build: " + " ".join(unknown))
def alone(entry):
    words, args, skip = shlex.split(entry["command"]), [], False
    for w in words:
        if skip:
            skip = False
        elif w == "-o":
            skip = True
        elif w != "-c":
            args.append(w)
    run = subprocess.run(args + ["-fsyntax-only"], cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], run.returncode, run.stderr
files = [e for name, e in sorted(commands.items()) if not wanted or name in wanted]
failed = 0
with concurrent.futures.ThreadPoolExecutor(int(sys.argv[1])) as pool:
    for name, status, errors in pool.map(alone, files):
        if status != 0:
            failed += 1
            print(f"!! {name} does not compile alone:\n{errors}")
print(f"check-includes: {len(files) - failed} of {len(files)} files compile alone")
sys.exit(1 if failed else 0)
PY
