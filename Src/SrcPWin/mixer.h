// Sound output as the rest of the engine sees it: the calls that long
// operations make so that sound keeps playing while the frame is held up.
#pragma once

// Lets the mixer queue all the output it can; the heap and the glob loaders
// call it before they move or read data.
void PrefillMixer();

// Whether a sound device is open and producing output.
bool IsSoundOutputOn();
