// Talk text: the text that actors and the narrator say on screen. Room
// change and the camera stop it.
#pragma once

// Stops the current talk and erases its text.
void StopTalking();
// The talk state byte that the frame copies to variable 46.
int TalkStateByte();
// Whether talk text is on screen (the talk text area is in use).
bool IsTalkTextShown();
