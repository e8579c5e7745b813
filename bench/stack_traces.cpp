// Stack traces of exceptions: what the hooks add to raising one, and what a trace text costs
// the first time (new session on the debug information) and afterwards.

#include "platform/core/Exception.h"
#include "runtime/diagnostics/KXDebug.h"

#include <benchmark/benchmark.h>

namespace {

__attribute__((noinline)) void nestThenThrow(int depth)
{
    if (depth <= 0)
        throw Exception(QStringLiteral("Chyba."));
    nestThenThrow(depth - 1);
    asm volatile("" ::: "memory");
}

void setHooks(bool installed)
{
    if (installed) {
        KXDebugInitialize();
    } else {
        Exception::getStackInfoHook.store(nullptr);
        Exception::stackInfoToTextHook.store(nullptr);
        Exception::cleanUpStackInfoHook.store(nullptr);
    }
}

Exception raisedAt(int depth)
{
    try {
        nestThenThrow(depth);
    } catch (const Exception &e) {
        return e;
    }
    return Exception(QString());
}

// Raising and catching one exception through 20 frames: 0 without the hooks, 1 with them.
void BM_ThrowThrough20Frames(benchmark::State &state)
{
    setHooks(state.range(0) != 0);
    for (auto _ : state) {
        try {
            nestThenThrow(20);
        } catch (const Exception &e) {
            benchmark::DoNotOptimize(&e);
        }
    }
    setHooks(false);
}
BENCHMARK(BM_ThrowThrough20Frames)->ArgName("hooks")->Arg(0)->Arg(1);

// The text of a 50-frame trace: 0 cold (a new session each time), 1 warm.
void BM_TraceText50Frames(benchmark::State &state)
{
    setHooks(true);
    MaxStackItems = 50;
    const Exception e = raisedAt(60);
    const bool cold = state.range(0) == 0;
    e.stackTrace();
    for (auto _ : state) {
        if (cold)
            kxdebug_detail::ResetLookupSession();
        benchmark::DoNotOptimize(e.stackTrace());
    }
    MaxStackItems = 1000;
    setHooks(false);
}
BENCHMARK(BM_TraceText50Frames)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
