// Catching the fatal report of a call in tests.
#pragma once

#include <functional>
#include <string>

namespace testkit {

// The full text of the fatal report that f raises ("[room,script] ..."), or
// "<no fatal error>" when f returns.
std::string FatalText(const std::function<void()>& f);

// The same without its "[room,script] " prefix.
std::string FatalMessage(const std::function<void()>& f);

}  // namespace testkit
