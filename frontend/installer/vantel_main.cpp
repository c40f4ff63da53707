// Vantel: copies a game's component groups from its disc to the hard disk
// and starts the game.
#include "frontend/installer/installer_app.h"

int main(int argc, char** argv) {
    return installer::InitInstance(argc, argv);
}
