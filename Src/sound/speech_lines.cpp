#include "sound/speech_lines.h"

// Speech playback comes with the speech files; until then a line starts
// nothing and none runs, so talk text times out by its delay alone.
void PlayTalkieFile(const char*, int32_t, int32_t) {}

void PlayTalkieLine(int32_t, int32_t, int32_t, int32_t) {}

bool IsTalkieRunning() {
    return false;
}

void StopTalkie() {}
