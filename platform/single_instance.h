// Whether another copy of a program runs on this desktop. The running copy
// listens on a local socket named after its window class ("Brelt7" for the
// interpreter, the disc programs their own names), the user and the settings
// folder (copies with different settings folders stand for different
// machines). A copy that finds it may only ask whether it is there, or also
// ask it to come to the front: the request is one byte sent after
// connecting, so a mere look raises nothing.
#pragma once

#include <string_view>

namespace platform {

// The interpreter's window class.
inline constexpr std::string_view kInterpreterInstanceName = "Brelt7";

// True when a copy holds name; it is asked to raise its window.
bool RaiseOtherInstance(std::string_view name = kInterpreterInstanceName);

// True when a copy holds name; nothing is asked of it.
bool InstanceExists(std::string_view name);

// Holds name from now on (the interpreter from the creation of its main
// window). Does nothing when another copy holds it already, or when this
// program holds a name already.
void ClaimInstance(std::string_view name = kInterpreterInstanceName);
void ReleaseInstance();

// True once for each request of another copy to come to the front.
bool TakeRaiseRequest();

}  // namespace platform
