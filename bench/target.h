// The benchmarks with a target show their ratio beside it, so that a missed
// target shows in their output: the counter "target" holds the value and the
// row's label says "<ratio name> <ratio>, target <= <value>", with "MISSED"
// after it when the ratio is above the target.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace benchkit {

// The label text for a ratio against its target (at most that value).
inline std::string TargetText(const char* ratioName, double ratio, double target) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %.3g, target <= %g%s", ratioName, ratio, target,
                  ratio <= target ? "" : " MISSED");
    return text;
}

// Sets the counters ratioName and "target" and the label; the label starts
// with what, when given.
inline void ReportTarget(benchmark::State& state, const char* ratioName, double ratio, double target,
                         const std::string& what = {}) {
    state.counters[ratioName] = ratio;
    state.counters["target"] = target;
    const std::string text = TargetText(ratioName, ratio, target);
    state.SetLabel(what.empty() ? text : what + "; " + text);
}

}  // namespace benchkit
