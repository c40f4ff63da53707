/*
 * Runs a callable and returns the text of a FatalError it throws; other exceptions pass through.
 */
#include "testkit/fatal_text.h"

#include "core/error_report.h"

namespace testkit {

std::string FatalText(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.what();
    }
    return "<no fatal error>";
}

std::string FatalMessage(const std::function<void()>& f) {
    std::string text = FatalText(f);
    const size_t end = text.find("] ");
    // Cuts at the first "] ": "[1,2] bad" gives "bad".
    return end == std::string::npos ? text : text.substr(end + 2);
}

}  // namespace testkit
