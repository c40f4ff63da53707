// The reset of every module of the engine: each one back to the state it has
// before the program's start, its tables and files freed. The test kit's
// teardown and the fuzz targets use it between runs.
#pragma once

// Resets the modules from the top down, so that a module is reset before the
// modules it depends on: the engine, the sound layer, the world, the script machine, the
// store, then the system services and the core.
void ResetAllModules();

// ResetAllModules but for what a program's start reads and no game changes:
// the data-file names and the index file's first pass (its maxima and room
// tables; every EngineReset reads the rest of the index again). A harness
// that starts the same game over and over follows it with
// EngineStartOnHeldIndex instead of setting the names up and EngineStart.
void ResetModulesButProgramStart();
