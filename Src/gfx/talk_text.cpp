#include "gfx/talk_text.h"

// Talk text comes with the message stack and the charsets. Until then no
// actor talks: there is no talk to stop (it will end the talk state, the
// talking actor's talk chore and erase the talk text area) and no text is
// ever on screen.
void StopTalking() {}

bool IsTalkTextShown() {
    return false;
}
