// The camera stands still at 0 until the camera module is built; it takes
// these functions over.
#include "world/camera.h"

int32_t GetCameraX() {
    return 0;
}
int32_t GetCameraTargetX() {
    return 0;
}
