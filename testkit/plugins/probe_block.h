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
    /* kProbeService + row calls service row with the arguments (see probe_plugin.cpp). */
    kProbeService = 100
};

/* What U32_free (row 9) is given by kProbeService + 9 with argument 0 to 3. */
enum ProbeFreeTarget { kFreeLastMalloc, kFreeMemoryBlock, kFreeStackAddress, kFreeOtherHost };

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
    U32_ServiceFn services[PROBE_SERVICE_ROWS + 1]; /* by row number */
    uint8_t script[32];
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
