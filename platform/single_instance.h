// Whether another copy of the interpreter runs on this desktop. The running
// copy listens on a local socket named after the main window's class, the
// user and the settings folder (copies with different settings folders stand
// for different machines); a second copy that finds it asks it to come to the
// front.
#pragma once

namespace platform {

// True when another copy holds the name; it is asked to raise its window.
bool RaiseOtherInstance();

// Holds the name from now on (from the creation of the main window). Does
// nothing when another copy holds it already.
void ClaimInstance();
void ReleaseInstance();

// True once for each request of a second copy to come to the front.
bool TakeRaiseRequest();

}  // namespace platform
