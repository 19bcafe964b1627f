// One pass of the installer wait, snapshot on the simulated Windows plus the scan of the list,
// with a growing number of processes: the time per process should stay flat.
#include <benchmark/benchmark.h>

#include <string>

#include "launch/os/os_kind.h"
#include "launch/procwatch/wait_for_setup.h"
#include "sim/simulated_windows.h"

namespace {

void RunPass(benchmark::State& state, OsKind kind) {
    const auto count = static_cast<std::size_t>(state.range(0));
    SimulatedWindows windows;
    for (std::size_t index = 0; index < count; ++index) {
        windows.AddProcess("process" + std::to_string(index) + ".exe");
    }
    g_nOsKind = kind;
    ProcessList list;
    for (auto _ : state) {
        WaitForSetup(windows, list, ".TMP");
        windows.sleeps.clear();
        windows.debugOutput.clear();
        windows.timeline.clear();
        windows.nowMs = 0;
    }
    state.counters["per_process"] = benchmark::Counter(
        static_cast<double>(state.iterations() * count),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ProcessStatusPass(benchmark::State& state) { RunPass(state, OS_WINXP); }
void ToolhelpPass(benchmark::State& state) { RunPass(state, OS_VISTA_X64); }

BENCHMARK(ProcessStatusPass)->Arg(100)->Arg(1024)->Arg(10000);
BENCHMARK(ToolhelpPass)->Arg(100)->Arg(1024)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
