#!/usr/bin/env bash
# The install, run and test scripts against stand-ins for dpkg, apt-get, sudo, cmake, ctest, Xvfb, the
# fuzzer and the program, on a PATH that holds only what the scripts use: which packages they ask about
# and how often, what they tell a user who cannot install, what the program is started with, and which
# builds the test script makes and tests.
set -uo pipefail
scripts="$(cd "$(dirname "$0")" && pwd)"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
log="$tree/log"
bin="$tree/bin"
mkdir -p "$bin" "$tree/repo/scripts" "$tree/repo/build-app/app" "$tree/elsewhere"
cp "$scripts/install-dependencies.sh" "$scripts/run.sh" "$tree/repo/scripts/"
for tool in bash awk grep dirname cat nproc rm mkdir tail; do ln -s "$(command -v "$tool")" "$bin/$tool"; done

standIn() {
  printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
# dpkg-query knows every package but those in $MISSING, as if they had never been installed.
standIn dpkg-query 'echo "dpkg-query $*" >>"'"$log"'"; shift 2; status=0
for p in "$@"; do
  if [[ " $MISSING " == *" $p "* ]]; then status=1; else echo "$p install ok installed"; fi
done; exit $status'
standIn id 'echo "$USER_ID"'
standIn apt-get 'echo "apt-get $*" >>"'"$log"'"'
standIn cmake 'echo "cmake $*" >>"'"$log"'"'
# The program says what it was started with, and in which folder.
printf '#!%s\necho "vantorel $* (in $PWD)" >>"%s"\n' "$(command -v bash)" "$log" >"$tree/repo/build-app/app/vantorel"
chmod +x "$tree/repo/build-app/app/vantorel"

failed=0
expect() { # description, condition
  if ! eval "$2"; then
    echo "FAILED: $1"
    echo "  log:"; sed 's/^/    /' "$log"
    echo "  output:"; sed 's/^/    /' "$tree/out"
    failed=1
  fi
}
runScript() { # missing packages, user id, script and its arguments
  local missing=$1 user=$2
  shift 2
  : >"$log"
  (cd "$tree/elsewhere" && env -i PATH="$bin" MISSING="$missing" USER_ID="$user" \
    "$bin/bash" "$@" >"$tree/out" 2>&1)
  status=$?
}
install="$tree/repo/scripts/install-dependencies.sh"
calls() { grep -c "^$1" "$log"; }

runScript "" 1000 "$install"
expect "nothing missing: done, after one question to dpkg" \
  '[ $status -eq 0 ] && [ "$(calls dpkg-query)" -eq 1 ] && [ "$(calls apt-get)" -eq 0 ]'

runScript "dpkg-dev libqt6svg6" 0 "$install"
expect "as root: the missing packages are installed, after one question to dpkg" \
  '[ $status -eq 0 ] && [ "$(calls dpkg-query)" -eq 1 ] &&
   grep -q "^apt-get install .*--no-install-recommends dpkg-dev libqt6svg6$" "$log"'

runScript "libqt6svg6" 1000 "$install"
expect "no root and no sudo: a refusal that names the command to run as root" \
  '[ $status -ne 0 ] && [ "$(calls apt-get)" -eq 0 ] &&
   grep -qF "apt-get update && apt-get install -y --no-install-recommends libqt6svg6" "$tree/out"'

standIn sudo '"$@"'
runScript "libqt6svg6" 1000 "$install"
expect "no root, with sudo: installed through sudo" \
  '[ $status -eq 0 ] && grep -q "^apt-get install .* libqt6svg6$" "$log"'
rm "$bin/sudo"

run="$tree/repo/scripts/run.sh"
runScript "" 1000 "$run" lab1.vantorel sub/lab2.vantorel /tmp/lab3.vantorel
expect "the first run configures and builds the checkout, and starts the program where it was run, with the files as named" \
  'grep -q "^cmake -S $tree/repo -B $tree/repo/build-app" "$log" && grep -q "^cmake --build $tree/repo/build-app" "$log" &&
   grep -qx "vantorel lab1.vantorel sub/lab2.vantorel /tmp/lab3.vantorel (in $tree/elsewhere)" "$log"'

: >"$tree/repo/build-app/build.ninja"
runScript "" 1000 "$run"
expect "a configured build folder is built without configuring it again" \
  '! grep -q "^cmake -S" "$log" && grep -q "^cmake --build $tree/repo/build-app" "$log" &&
   grep -qx "vantorel  (in $tree/elsewhere)" "$log"'

# The test script, with its include checks, its builds, its tests and the fuzzer standing in.
cp "$scripts/test.sh" "$tree/repo/scripts/"
for check in check-includes.sh check-includes-test.sh; do echo "exit 0" >"$tree/repo/scripts/$check"; done
mkdir -p "$tree/repo/build-fuzz/fuzz"
for fuzzer in fuzz_corpus fuzz_checkpoint; do
  printf '#!%s\necho "%s $*" >>"%s"\n' "$(command -v bash)" "$fuzzer" "$log" >"$tree/repo/build-fuzz/fuzz/$fuzzer"
  chmod +x "$tree/repo/build-fuzz/fuzz/$fuzzer"
done
standIn ctest 'echo "ctest $*" >>"'"$log"'"'
standIn xvfb-run 'while [[ $1 == -* ]]; do [[ $1 == -s ]] && shift; shift; done; "$@"'
test="$tree/repo/scripts/test.sh"
# A configure line's options without its source and build folders, one a line, sorted.
options() { read -ra words <<<"$1" && printf '%s\n' "${words[@]:5}" | grep -vx -- "${2:-}" | sort; }
configures() { grep "^cmake -S " "$log"; }
folderOf() { read -ra words <<<"$1" && echo "${words[4]}"; }

runScript "" 1000 "$test"
expect "the test script passes when every build and test does" '[ $status -eq 0 ]'
expect "every build the test script makes turns warnings into errors" \
  '[ -n "$(configures)" ] && ! configures | grep -v -- " -DVANTOREL_WERROR=ON\( \|$\)"'
# The benchmark build as the README names it, which users make with warnings left as warnings.
readme=$(grep -m1 -E "^ +cmake -S \. -B build-bench " "$scripts/../README.md" | sed "s/^ *//")
bench=""
while read -r line; do
  if [ -n "$readme" ] && [ "$(options "$line" -DVANTOREL_WERROR=ON)" == "$(options "$readme")" ]; then
    bench=$(folderOf "$line")
  fi
done < <(configures)
expect "the README's benchmark build is among the test script's builds, which runs its tests" \
  '[ -n "$bench" ] && grep -qx "cmake --build $bench .*" "$log" && grep -q "^ctest --test-dir $bench " "$log"'
clang=""
while read -r line; do
  if [[ " $line " == *" -DCMAKE_CXX_COMPILER=clang++ "* && " $line " != *=OFF\ * && " $line " != *FUZZ=ON* ]]; then
    clang=$(folderOf "$line")
  fi
done < <(configures)
expect "clang builds the whole program, its tests and benchmarks included" \
  '[ -n "$clang" ] && grep -qx "cmake --build $clang .*" "$log" &&
   configures | grep -q -- "-B $clang .*-DVANTOREL_BUILD_BENCH=ON"'

standIn cmake 'echo "cmake $*" >>"'"$log"'"; [[ "$*" != "--build '"${bench:-build}"' "* ]]'
runScript "" 1000 "$test"
expect "a benchmark build that fails fails the test script before any test runs" \
  '[ $status -ne 0 ] && ! grep -q "^ctest" "$log"'

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "the install, run and test scripts behave"
