// The display as the engine sees it.
#pragma once

// The display speed test's copying: for one second of engine time, marks
// every strip of screen 0 dirty from row 0 to row 480, empties the
// dirty-rectangle list and copies the buffers to the window, again and again;
// answers the number of passes.
int RunDisplaySpeedPasses();
