// Talk text: the text that actors and the narrator say on screen. Room
// change and the camera stop it.
#pragma once

// Stops the current talk and erases its text.
void StopTalking();
// Ends the talk of an actor that leaves: the message becomes a single space
// and the talk stops.
void AbortTalking();
// The talk state byte that the frame copies to variable 46.
int TalkStateByte();
// Whether talk text is on screen (the talk text area is in use).
bool IsTalkTextShown();

// The talk ends at its next step: talk state 3 (stop requested) and talk
// delay 0. The sound layer asks for it when a speech line ends or stops.
void RequestTalkStop();
// The talk delay ends at once (the delay counter becomes 0).
void ClearTalkDelay();
