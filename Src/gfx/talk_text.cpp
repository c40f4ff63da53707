#include "gfx/talk_text.h"

// Talk text comes with the message stack and the charsets. Until then no
// actor talks: there is no talk to stop (it will end the talk state, the
// talking actor's talk chore and erase the talk text area), the talk state
// byte stays 0 and no text is ever on screen.
void StopTalking() {}

// Without a message source only the stop remains (it will point the message
// source at a text of one space first).
void AbortTalking() {
    StopTalking();
}

int TalkStateByte() {
    return 0;
}

bool IsTalkTextShown() {
    return false;
}

// Without a talk state there is nothing to end (it will set the talk state
// to 3 and the talk delay to 0).
void RequestTalkStop() {}

// Without a talk state there is no delay (it will set the delay counter to 0).
void ClearTalkDelay() {}
