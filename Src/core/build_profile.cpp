#include "core/build_profile.h"

namespace {

constexpr BuildProfile kProfiles[] = {
    // id, name, sprites, video, joystick, plugin, entries, services, net, modeSwitch, drawDib,
    // dsound, miles, scriptWindows, ownDialogs, memChecker, cpuFinders, screenRle, arrayHdr, arrayBlockOps,
    // arrayBlockMath, arrayToCString, olderSystemWindowOp, formatsAllConversions,
    // allowMultipleGames, pollsWhileInactive, scriptPalettes, newerImageDraws, seedFill, actorShadows,
    // screenCapture, extendedSounds, callbackOverflowNamesType, readsMixerType, fixedCharsetRows,
    // wizPaletteMaps, wizHistogram, spriteSourceImages, spriteGroupScales,
    // warpFractionBits, imageCommand, newerImageCommand, videoModeChange
    {BuildId::k99r, "brelt99r", true, true, true, true, 13, 30, false, true, true, true, true, true, false, false,
     false, false, 28, true, true, true, false, true, true, false, true, true, true, true, true,
     true, true, true, 0, true, true, true, true, 20, true, true, false},
    {BuildId::k90r, "brelt90r", true, true, true, true, 12, 9, true, false, false, false, false, false, false, true,
     true, true, 28, true, false, false, true, true, false, true, false, false, true, true, true,
     false, true, true, 0, false, false, false, false, 16, true, false, true},
    {BuildId::k80, "brelt80", false, false, false, false, 0, 0, false, false, false, false, false, false, true, true,
     true, true, 20, false, false, false, false, false, false, false, true, true, false, false, false,
     false, false, false, 11, true, true, false, false, 20, false, false, false},
    {BuildId::k80e, "brelt80e", false, false, false, false, 0, 0, false, false, false, false, false, false, true,
     true, true, true, 20, false, false, false, false, false, false, false, true, true, false, false, false,
     false, false, false, 11, true, true, false, false, 20, false, false, false},
};

const BuildProfile* g_build = &kProfiles[0];

}  // namespace

const BuildProfile& Build() { return *g_build; }

const BuildProfile& ProfileFor(BuildId id) { return kProfiles[static_cast<int>(id)]; }

void SelectBuild(BuildId id) { g_build = &ProfileFor(id); }
