// The sprites' passes of one frame, in the order the frame runs them, for
// tests and benchmarks that draw sprites without running whole frames.
#pragma once

namespace testkit {

// Erase, list, mark and draw behind, mark and draw in front, then animate.
// The dirty strips are left as the draws left them unless cleanAfterDraws
// makes them clean before the animation, as the copy to the window does.
void RunSpritePasses(bool cleanAfterDraws);

}  // namespace testkit
