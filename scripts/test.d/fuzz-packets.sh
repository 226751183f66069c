#!/usr/bin/env bash
# A bounded libFuzzer run of the data-packet, delta and error-list decoders
# (fuzz/PacketFuzz.cpp), built directly with clang from the few sources the
# decoder needs, with AddressSanitizer and UndefinedBehaviorSanitizer. Fails
# on any crash, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${VELMORA_FUZZ_SECONDS:-30}
build=build/fuzz-packets
mkdir -p "$build/corpus"

# The decoder, the variants its values are, and the runtime library below
# them (the code pages reach the registry stand-in and the text helpers).
sources=(
  platform/data/DataPacket.cpp
  platform/data/FieldTypes.cpp
  platform/automation/Variant.cpp
  platform/automation/VarArray.cpp
  platform/automation/AutoObject.cpp
  platform/sys/*.cpp
)
common=(-std=c++20 -I. -g -O1 -fno-sanitize-recover=undefined)

clang++ "${common[@]}" -fsanitize=fuzzer,address,undefined fuzz/PacketFuzz.cpp "${sources[@]}" \
  -ldl -o "$build/packet-fuzz"
clang++ "${common[@]}" -fsanitize=address,undefined fuzz/PacketSeeds.cpp "${sources[@]}" \
  -ldl -o "$build/packet-seeds"
"$build/packet-seeds" "$build/corpus"

"$build/packet-fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=4096 \
  -artifact_prefix="$build/" -print_final_stats=1 "$build/corpus" 2>"$build/fuzz.log" || { tail -50 "$build/fuzz.log"; exit 1; }
grep -E "stat::number_of_executed_units" "$build/fuzz.log" || true
echo "packet decoder fuzz: no crash in ${seconds}s"
