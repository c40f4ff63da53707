// The room change's fade as the window shows it: the old room stops reaching
// the window, and a needed fade of type 1 shows a blank screen at once and
// keeps sound fed while the change holds the frame up.
#pragma once

// How the fade's blank screen is made.
enum class FadeBlank {
    kScreenPixels,  // screen 0's pixels take the fade colour and are shown
    // Only the window shows the fade colour, screen 0's pixels are left as
    // they are: for a caller that fills all of them again before anything
    // reads them (LayoutRefillsFadedPixels). A smoothed window is blanked as
    // with kScreenPixels.
    kWindowOnly,
};

// The room change's fade (type 0 or 1): nothing of the old room is copied to
// the window any more and the camera's previous position is its current one;
// type 1, when a fade is needed, blanks screen 0 with the low byte of system
// variable 92, shows it at once, and lets the mixer read ahead and queue all
// it may.
void DoFade(int type, FadeBlank blank = FadeBlank::kScreenPixels);

// The fade that the room change runs (type from the script's fade type). The
// engine installs it at start, so that the world's room change reaches the
// window through the display.
void RoomChangeFade(int type);
