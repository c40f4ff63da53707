// The benchmarks with a target show their ratio beside it, so that a missed
// target shows in their output: the counter "target" holds the value and the
// row's label says "<ratio name> <ratio>, target <= <value>", with "MISSED"
// after it when the ratio is above the target ("target >= <value>" and below
// it for a figure that must reach the target, such as a throughput).
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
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

// The label text for a figure that must reach its target (at least that value).
inline std::string TargetAtLeastText(const char* ratioName, double ratio, double target) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %.3g, target >= %g%s", ratioName, ratio, target,
                  ratio >= target ? "" : " MISSED");
    return text;
}

// The calling thread's processor time in seconds, for figures that are a
// share of a core.
inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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

// ReportTarget for a figure that must reach its target.
inline void ReportTargetAtLeast(benchmark::State& state, const char* ratioName, double ratio, double target,
                                const std::string& what = {}) {
    state.counters[ratioName] = ratio;
    state.counters["target"] = target;
    const std::string text = TargetAtLeastText(ratioName, ratio, target);
    state.SetLabel(what.empty() ? text : what + "; " + text);
}

// A reference that another benchmark of the same run measures: the
// reference's benchmark records its time per iteration under a name, and a
// benchmark registered after it reports its own time over that one. Each
// repetition of the reference records afresh; a benchmark whose reference
// has not run (filtered out, or skipped) reports no ratio.
inline std::map<std::string, double>& ReferenceTimes() {
    static std::map<std::string, double> times;
    return times;
}

inline void RecordReference(const std::string& name, double secondsPerIteration) {
    ReferenceTimes()[name] = secondsPerIteration;
}

// The reference's time per iteration, or 0 when it has not been measured.
inline double ReferenceSeconds(const std::string& name) {
    const auto it = ReferenceTimes().find(name);
    return it == ReferenceTimes().end() ? 0 : it->second;
}

// Reports seconds per iteration over the named reference against a target
// (at most); the label says when the reference was not measured.
inline void ReportTargetOverReference(benchmark::State& state, const char* ratioName, double seconds,
                                      const std::string& reference, double target, const std::string& what = {}) {
    const double ref = ReferenceSeconds(reference);
    if (ref <= 0 || seconds <= 0) {
        char text[200];
        std::snprintf(text, sizeof text, "%s not measured (reference %s did not run), target <= %g", ratioName,
                      reference.c_str(), target);
        state.counters["target"] = target;
        state.SetLabel(what.empty() ? text : what + "; " + text);
        return;
    }
    ReportTarget(state, ratioName, seconds / ref, target, what);
}

}  // namespace benchkit
