#!/usr/bin/env bash
# A bounded libFuzzer run of the transport's frame and message decoders
# (tests/platform/net/FrameFuzz.cpp), built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer. Fails on any crash, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${VELMORA_FUZZ_SECONDS:-30}
build=build/fuzz-net
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" >/dev/null
cmake --build "$build" --target vel_net >/dev/null
clang++ -std=c++20 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1 \
  tests/platform/net/FrameFuzz.cpp \
  -L"$build/lib" -lvel_net -lvel_automation -lvel_sys -Wl,-rpath,"$PWD/$build/lib" \
  -ldl -lpthread -o "$build/frame-fuzz"

corpus="$build/corpus"
mkdir -p "$corpus"
"$build/frame-fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$corpus" \
  2>"$build/fuzz.log" || { tail -50 "$build/fuzz.log"; exit 1; }
grep -E "stat::number_of_executed_units" "$build/fuzz.log" || true
echo "frame decoder fuzz: no crash in ${seconds}s"
