// The reset of every module of the engine: each one back to the state it has
// before the program's start, its tables and files freed. The test kit's
// teardown and the fuzz targets use it between runs.
#pragma once

// Resets the modules from the top down, so that a module is reset before the
// modules it depends on: the engine, the sound layer, the world, the script machine, the
// store, then the system services and the core.
void ResetAllModules();
