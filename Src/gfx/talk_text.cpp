#include "gfx/talk_text.h"

#include "gfx/charset.h"

// Talk text comes with the message stack. Until then no actor talks: there
// is no talk to stop (it will end the talk state, the talking actor's talk
// chore and erase the talk text area) and the talk state byte stays 0. Text
// is on screen once the glyph printer has drawn some.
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
    return GetTextState().shown;
}

// Without a talk state there is nothing to end (it will set the talk state
// to 3 and the talk delay to 0).
void RequestTalkStop() {}

// Without a talk state there is no delay (it will set the delay counter to 0).
void ClearTalkDelay() {}
