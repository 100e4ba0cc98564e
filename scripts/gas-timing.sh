#!/usr/bin/env bash
# Measures the gas run on a release build: the Monte Carlo loop's benchmark
# (helium, 40 and 200 angstroms) and a 500,000-step run at 200 angstroms in the
# window against tamrix-gas with the same inputs. Prints what it measured.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAMRIX_GAS_TIMING_BUILD:-$root/build/gas-release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMRIX_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tamrix-gas gas_bench gasrun_test

echo "== Monte Carlo loop (Google Benchmark)"
"$build/bin/gas_bench" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_report_aggregates_only=true

echo "== tamrix-gas --time, helium 100 K, 40 and 200 angstroms, 500,000 steps"
for box in 40 200; do
    "$build/bin/tamrix-gas" --species He --temperature 100 --box "$box" \
        --configurations 500000 --time
done

echo "== 500,000 steps at 200 angstroms: window against tamrix-gas"
QT_QPA_PLATFORM=offscreen TAMRIX_GAS_TIMING=1 \
    "$build/bin/gasrun_test" --gtest_filter='*TimingAgainstTheRunner*'
