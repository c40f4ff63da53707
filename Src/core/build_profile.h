// The four interpreter builds differ only in what they can do. Each program's
// main selects its profile before anything else runs; code asks the profile
// for a capability and never looks at the program's name.
#pragma once

enum class BuildId { k99r, k90r, k80, k80e };

struct BuildProfile {
    BuildId id;
    const char* name;           // "brelt99r", ...
    bool hasSprites;
    bool hasVideo;
    bool hasJoystick;
    bool hasPluginHost;
    int pluginEntryPoints;      // entry points looked up in the plug-in
    int pluginServiceCount;     // host services handed to the plug-in
    bool hasNetworkPlay;
    bool hasModeSwitch;         // DirectDraw display-mode switch
    bool hasDrawDib;
    bool hasDirectSound;
    bool hasMiles;
    bool hasScriptWindows;
    bool dialogsInOwnResources; // no resource companion file needed
    bool hasMemoryChecker;      // CheckMemoryAccess setting
    bool choosesFinderByCpu;    // UseCFindBlockCode setting is read
    bool hasScreenRunLength;    // kludge sub-command 1
    int arrayHeaderSize;        // bytes before an array's elements
    bool hasArrayBlockOps;      // fills, copies, sorts, block math
    bool hasArrayBlockMath;     // element-wise block arithmetic
    bool hasArrayToCString;     // ArrayToCString
    bool hasOlderSystemWindowOp; // opcode 105 is brelt90r's own system-window opcode
    bool formatsAllConversions; // script string formats expand %b %x %c besides %d %s
    bool hasAllowMultipleGames; // AllowMultipleGames setting; without it a second copy is always refused
    bool pollsWhileInactive;    // the message loop keeps polling while the application is inactive
    bool hasScriptPalettes;     // palettes 2..count that scripts fill, copy and query
    bool hasNewerImageDraws;    // image compressions 2 and 3, the turned run-length draw and the masked draw
    bool hasSeedFill;           // the flood fill of scripts fills
    bool hasActorShadows;       // actors drawn through a shadow image's shade table
    bool hasScreenCapture;      // the screenshot hot keys write PCX files
    bool hasExtendedSounds;     // "XSOU" sounds besides "DIGI" and "TALK"
    bool callbackOverflowNamesType; // the sound callback overflow report gives the end type
    bool readsMixerType;        // the MixerType setting chooses the sound back end; else always the own mixer
    int fixedCharsetRows;       // rows of the charset colour table, fixed (charsets 1..rows - 1); 0: one per charset of the index
    bool hasWizPaletteMaps;     // image draws take a palette map; without: the older print buffer and table draw
    bool hasWizHistogram;       // the colour histogram of an image
    bool hasSpriteSourceImages; // sprites have a source image, a hit-test image and a palette
    bool hasSpriteGroupScales;  // sprite groups scale their members by ratios
    int warpFractionBits;       // fraction bits of the image warp's fixed point
    bool hasImageCommand;       // the script image command (opcode 28)
    bool hasNewerImageCommand;  // its raw-image edits, source, target and palette, load results in 8 and 119
    bool hasVideoModeChange;    // ChangeVideoMode setting: full screen changes the display's resolution
};

const BuildProfile& Build();
void SelectBuild(BuildId id);
const BuildProfile& ProfileFor(BuildId id);

// Every build, for tests that run the same code under each profile.
inline constexpr BuildId kAllBuilds[] = {BuildId::k99r, BuildId::k90r, BuildId::k80, BuildId::k80e};
