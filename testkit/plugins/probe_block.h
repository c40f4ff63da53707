/* The test plug-in's memory block, as the tests read it back. The plug-in keeps everything it
 * records here, so that a test learns from the host's block what the plug-in was given. */
#ifndef BRELT_TESTKIT_PROBE_BLOCK_H
#define BRELT_TESTKIT_PROBE_BLOCK_H

#include <stdint.h>

#include "plugin/u32_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PROBE_SERVICE_ROWS 30
#define PROBE_ENTRY_COUNT 13
#define PROBE_RECORDED_DISPATCHES 16

/* The entries, by the index kept in calls[]. */
enum ProbeEntry {
    kProbeGetSize, kProbeInit, kProbeDeinit, kProbeVersion, kProbeInitOnce, kProbeBeforeBoot,
    kProbeStartOfFrame, kProbeEndOfFrame, kProbeIsWindow, kProbePause, kProbeDispatch,
    kProbeGetGlobAddr, kProbeBurnTime
};

/* Dispatch commands. */
enum ProbeCommand {
    /* Writes count + sum of the arguments to variable 108 and answers the same. */
    kProbeSum = 1,
    /* Writes the calls of start of frame, end of frame, init once, before boot, version and
     * dispatch to variables 108 to 113; answers 0. */
    kProbeCounters = 2,
    /* Calls script 2 through U32_CallDriskFunction and writes its result to variable 108. */
    kProbeCallScriptTwo = 3,
    /* A warning through U32_DRISKWARNING: "100%s done" with "%". */
    kProbeWarnDone = 4,
    /* Writes "value-72" to key PROBE_INI_KEY of section PROBE_INI_SECTION of PROBE_INI_FILE. */
    kProbeWriteIni = 5,
    /* kProbeService + row calls service row with the arguments (see probe_plugin.cpp). */
    kProbeService = 100
};

/* What U32_free (row 9) is given by kProbeService + 9 with argument 0 to 3. */
enum ProbeFreeTarget { kFreeLastMalloc, kFreeMemoryBlock, kFreeStackAddress, kFreeOtherHost };

/* The messages of rows 12 and 13 (kProbeService + 12 or 13, the first argument):
 *   kMessagePercents   "%s" with the text "a%n%s%d";
 *   kMessageNull       a null format;
 *   kMessageLong       "%s" with a text of PROBE_LONG_MESSAGE 'x' characters;
 *   kMessageDone       "100%s done" with the text "%";
 *   kMessageValue      "value %d" with the second argument. */
enum ProbeMessage { kMessagePercents, kMessageNull, kMessageLong, kMessageDone, kMessageValue };
#define PROBE_LONG_MESSAGE 5000

/* Rows 14 and 15 get the script and count arguments, then PROBE_VARARGS values PROBE_FIRST_VALUE,
 * PROBE_FIRST_VALUE + 1, ...; rows 16 and 17 the script, the count and a list of as many such
 * values (a null list when the third argument is 1). */
#define PROBE_VARARGS 30
#define PROBE_FIRST_VALUE 101

/* Row 24 unpacks (first argument): the package of row 23, a null one, one cut after its first
 * 16 bytes (a copy in a block of U32_malloc, left in lastMalloc), or a foreign block. */
enum ProbePackage { kPackageMade, kPackageNull, kPackageTruncated, kPackageForeign };

/* Rows 27 to 30 work on file PROBE_INI_FILE, section PROBE_INI_SECTION, key PROBE_INI_KEY; the
 * first argument names the one passed as null (0 none, 1 file, 2 section, 3 key, 4 file and
 * section). Row 27 copies
 * what it reads into text[] and answers its length (-1 for null); row 28 writes "value-<second
 * argument>"; row 29 reads with the second argument as default; row 30 writes the second
 * argument. Row 22 writes into text[] (the second argument the maximum, the third 1 for a null
 * buffer); row 21 makes an array of "hello" (first argument 0) or of a null text (1). */
#define PROBE_INI_FILE "plugin.ini"
#define PROBE_INI_SECTION "Probe"
#define PROBE_INI_KEY "Key"

/* The version the probe answers. */
#define PROBE_VERSION 7
/* The window the probe calls its own. */
#define PROBE_WINDOW 0x5151u
/* The script the probe serves from its block, and the value its code writes to variable 100. */
#define PROBE_SCRIPT 3
#define PROBE_SCRIPT_VALUE 33

typedef struct ProbeBlock {
    int32_t servicesReceived;
    int32_t serviceRows[PROBE_SERVICE_ROWS]; /* row numbers 1..30, in the order received */
    int32_t calls[PROBE_ENTRY_COUNT];
    int32_t pauses;
    int32_t resumes;
    int32_t lastBurnTime;
    int32_t nonPositiveBurnTimes;
    int32_t lastWindow;
    int32_t nullBlockCalls; /* calls with a null block (recorded in the plug-in's static copy) */
    void* lastMalloc;
    void* package;
    int32_t savedMode;
    char text[64];
    U32_ServiceFn services[PROBE_SERVICE_ROWS + 1]; /* by row number */
    uint8_t script[32];
    /* The first PROBE_RECORDED_DISPATCHES calls of the command entry: {command, count}. */
    int32_t dispatches[PROBE_RECORDED_DISPATCHES][2];
    int32_t dispatchesRecorded;
} ProbeBlock;

/* The probe's extra exports for tests (looked up by name):
 *   ProbeBlock* ProbeStaticBlock(void)   the record kept when the block is null, and the calls of
 *                                        the size and deinit entries;
 *   void ProbeReset(void)                empties it and forgets the init call;
 *   void ProbeSetInitCall(int32_t row, int32_t a, int32_t b)   init calls service row with a and b
 *                                                            (row 0: nothing);
 *   const uint8_t* ProbeScriptGlob(void)    the script glob it serves. */
typedef ProbeBlock* (*ProbeStaticBlockFn)(void);
typedef void (*ProbeResetFn)(void);
typedef void (*ProbeSetInitCallFn)(int32_t row, int32_t a, int32_t b);

#ifdef __cplusplus
}
#endif

#endif
