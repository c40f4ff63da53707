// Names and defaults of the settings that the resource store, the file layer,
// engine start, the load queue and the error reporters read or write. Game
// keys are read with GetIniString/GetIniInt; "MyComputer" keys with
// ReadProfileInt/WriteProfileString on section kMachineSection.
#pragma once

inline constexpr char kMachineSection[] = "MyComputer";
inline constexpr char kDefaultsSection[] = "DefaultINIValues";
inline constexpr char kGeneralSection[] = "General";

// Section "General" of the settings file: the game section in project mode.
inline constexpr char kKeyProject[] = "Project";

// File names (game section; ZVFile and ZVFiles count only when the game
// section gives them a value).
inline constexpr char kKeyLFLPath[] = "LFLPath";  // project mode: loose room files
inline constexpr char kKeyTLKPath[] = "TLKPath";  // project mode: loose talkie files
inline constexpr char kKeyMUSPath[] = "MUSPath";  // project mode: loose music files
inline constexpr char kKeyZVBasename[] = "ZVBasename";
inline constexpr char kKeyZVFile[] = "ZVFile";
inline constexpr char kKeyZVFiles[] = "ZVFiles";
inline constexpr char kKeyZVFileFormat[] = "ZV%dFile";  // ZV0File .. ZV5File
inline constexpr char kKeyHLPFile[] = "HLPFile";
inline constexpr char kKeyDiskFileFormat[] = "Disk%dFile";  // room data file n

// Resource loading and the heap.
inline constexpr char kKeyShowGlobLoads[] = "ShowGlobLoads";
inline constexpr char kKeyStopOnGlobLoads[] = "StopOnGlobLoads";
inline constexpr char kKeyLoadGlobWarning[] = "LoadGlobWarning";
inline constexpr char kKeyHeapSize[] = "HeapSize";
inline constexpr int kDefaultHeapSize = -1;          // 2 MB
inline constexpr int kHeapSizeQuarterOfMemory = -2;  // a quarter of physical memory, at least 2 MB
inline constexpr char kKeyValidateHeap[] = "validateHeap";

// Engine reset (each default 0).
inline constexpr char kKeyPCount[] = "PCount";
inline constexpr char kKeyNoVoice[] = "NoVoice";
inline constexpr char kKeyHideAllText[] = "HideAllText";
inline constexpr char kKeyMouseOverride[] = "MouseOverride";

// Background loader.
inline constexpr char kKeyNoCDBuffering[] = "NoCDBuffering";
inline constexpr char kKeyBackGLoaderMinMSecNeeded[] = "BackGLoaderMinMSecNeeded";
inline constexpr int kDefaultBackGLoaderMinMSecNeeded = 30;
inline constexpr char kKeyCDROMBufferingSpeed[] = "CDROMBufferingSpeed";
// "MyComputer": the drive measurement.
inline constexpr char kKeyDriveBufferingTestResult[] = "DriveBufferingTestResult";
inline constexpr char kKeyDriveLetterBufferingTestResultFormat[] = "Drive%cBufferingTestResult";
inline constexpr int kDriveSpeedNotMeasured = -1234;
inline constexpr char kKeyLastCalcOfCDSpeed[] = "LastCalcOfCDSpeed";

// "MyComputer": the fatal error record.
inline constexpr char kKeyLastScriptSlot[] = "LastScriptSlot";
inline constexpr char kKeyLastScript[] = "LastScript";
inline constexpr char kKeyLastScriptPC[] = "LastScriptPC";
inline constexpr char kKeyLastErrorPath[] = "LastErrorPath";
inline constexpr char kKeyLastErrorString[] = "LastErrorString";

// "MyComputer": the display speed test.
inline constexpr char kKeyVideoSpeedMsg[] = "VideoSpeedMsg";
inline constexpr char kKeyLastVideoSpeedResult[] = "LastVideoSpeedResult";

// Older builds, at platform initialisation.
inline constexpr char kKeyUseCFindBlockCode[] = "UseCFindBlockCode";
inline constexpr char kKeyCheckMemoryAccess[] = "CheckMemoryAccess";
