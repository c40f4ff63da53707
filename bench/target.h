// The benchmarks with a target show their ratio beside it, so that a missed
// target shows in their output: the counter "target" holds the value and the
// row's label says "<ratio name> <ratio>, target <= <value>", with "MISSED"
// after it when the ratio is above the target.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace benchkit {

// The label text for a ratio against its target (at most that value).
inline std::string TargetText(const char* ratioName, double ratio, double target) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %.3g, target <= %g%s", ratioName, ratio, target,
                  ratio <= target ? "" : " MISSED");
    return text;
}

// The median of the values (0 for none): a ratio taken in each iteration and
// summed up this way is moved little by a moment of load on the machine.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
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
