#include "store/background_loader.h"

#include "SrcPWin/sys/setting_keys.h"
#include "SrcPWin/sys/settings.h"

namespace {

// The margin before the loader's set-up has read its setting.
constexpr int kMarginBeforeSetUp = 5;
// The speed the loader takes when the drive cannot be measured; the
// measurement itself comes with the loader.
constexpr int kUnmeasuredDriveSpeed = 150;

struct LoaderState {
    int minMSecNeeded = kMarginBeforeSetUp;
    bool speedRead = false;
    int32_t driveSpeed = 0;  // bytes per millisecond
};

LoaderState g_loader;

}  // namespace

// Nothing is ever queued yet; the background loader takes these over when it
// is built.
void QL_QueueGlobForLoad(int, int, int) {}

void QL_FinishGlobRead(int, int) {}

void QL_KillGlobInQueue(int, int) {}

int QL_MinMSecNeeded() {
    return g_loader.minMSecNeeded;
}

int32_t QL_DriveSpeed() {
    if (!g_loader.speedRead) {
        g_loader.speedRead = true;
        g_loader.driveSpeed = static_cast<int32_t>(
            static_cast<int64_t>(GetIniInt(kKeyCDROMBufferingSpeed, kUnmeasuredDriveSpeed)) * 1024 / 1000);
    }
    return g_loader.driveSpeed;
}

void ResetBackgroundLoader() {
    g_loader = LoaderState{};
}
