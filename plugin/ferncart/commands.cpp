// The commands scripts reach through the plug-in's dispatch: angles, square
// roots, a camera that maps world points to screen offsets, a 2-D rotation
// and a damped wall bounce. Every argument is a script value, so every
// argument gives a defined answer: results go through ToScriptValue, which
// checks a value before it converts it, and the block's float fields are
// written through ToStored, which saturates to infinity rather than convert
// a value beyond the float range.
#include "plugin/ferncart/commands.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#if defined(__FAST_MATH__)
#error "the commands rely on IEEE infinities and NaN: build without -ffast-math"
#endif

namespace ferncart {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308239;  // command 1003
constexpr float kDegreesPerRadianF = 57.29578f;          // command 1120
constexpr double kRadiansPerDegree = 0.017453292519943278;
constexpr float kBounceDampingX = 0.86956525f;
constexpr float kBounceDampingY = 0.8333333f;

// The first variable a command writes.
constexpr int32_t kFirstResult = 108;

// A double as the float it rounds to; values that round beyond the float
// range give the infinity of their sign (what IEEE rounding gives; the C++
// conversion of such a value is undefined).
float ToStored(double v) {
    // FLT_MAX plus half its last place: from here on, rounding gives infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (v >= kOverflow) return HUGE_VALF;
    if (v <= -kOverflow) return -HUGE_VALF;
    return static_cast<float>(v);
}

double Radians(double degrees) {
    return degrees * kRadiansPerDegree;
}

void Write(UserMemoryBlock* b, int offset, double value) {
    b->writeVariable(kFirstResult + offset, ToScriptValue(value));
}

void RotationX(double m[3][3], float angle) {
    const double c = std::cos(Radians(angle)), s = std::sin(Radians(angle));
    const double rows[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r][k] = rows[r][k];
}

void RotationY(double m[3][3], float angle) {
    const double c = std::cos(Radians(angle)), s = std::sin(Radians(angle));
    const double rows[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r][k] = rows[r][k];
}

void RotationZ(double m[3][3], float angle) {
    const double c = std::cos(Radians(angle)), s = std::sin(Radians(angle));
    const double rows[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r][k] = rows[r][k];
}

// An argument in world units: divided by the scale, taken as a float.
double Unscaled(int32_t argument, int32_t scale) {
    return static_cast<double>(argument) / static_cast<double>(static_cast<float>(scale));
}

int32_t Atan2(UserMemoryBlock* b, const int32_t* a) {
    double angle = std::atan2(static_cast<double>(a[0]), static_cast<double>(a[1])) * kDegreesPerRadian;
    if (a[2] != 0) angle *= a[2];
    Write(b, 0, angle);
    return 1;
}

int32_t Sqrt(UserMemoryBlock* b, const int32_t* a) {
    double root = std::sqrt(static_cast<double>(a[0]));
    if (a[1] != 0) root *= a[1];
    Write(b, 0, root);
    return 1;
}

int32_t SetCamera(UserMemoryBlock* b, const int32_t* a) {
    const int32_t s = a[10];
    const double sf = static_cast<float>(s);
    b->cameraX = ToStored(Unscaled(a[0], s));
    b->cameraY = ToStored(Unscaled(a[1], s));
    b->cameraZ = ToStored(Unscaled(a[2], s));
    b->angle1 = ToStored(Unscaled(a[3], s));
    b->angle2 = ToStored(Unscaled(a[4], s));
    b->angle3 = ToStored(Unscaled(a[5], s));
    // The X matrix waits for a change of angle 1 (command 1101).
    RotationY(b->rotationY, b->angle2);
    RotationZ(b->rotationZ, b->angle3);

    b->scale = s;
    b->fieldOfViewH = ToStored(Unscaled(a[6], s));
    b->fieldOfViewV = ToStored(Unscaled(a[7], s));
    b->screenWidth = static_cast<float>(a[8]);
    b->screenHeight = static_cast<float>(a[9]);
    const double perPixelH = a[6] / static_cast<double>(b->screenWidth);
    const double perPixelV = a[7] / static_cast<double>(b->screenHeight);
    b->degreesPerPixelH = ToStored(perPixelH / sf);
    b->degreesPerPixelV = ToStored(perPixelV / sf);
    Write(b, 0, perPixelH * sf);
    Write(b, 1, perPixelV * sf);

    b->lowerEdgeAngle = ToStored(b->angle1 - b->fieldOfViewV * 0.5);
    b->upperEdgeAngle = ToStored(b->angle1 + b->fieldOfViewV * 0.5);
    Write(b, 2, b->lowerEdgeAngle * sf);
    Write(b, 3, b->upperEdgeAngle * sf);

    b->upperEdgeGroundDistance = ToStored(b->cameraY / std::tan(Radians(b->upperEdgeAngle)));
    b->lowerEdgeGroundDistance = ToStored(b->cameraY / std::tan(Radians(b->lowerEdgeAngle)));
    Write(b, 4, b->upperEdgeGroundDistance * sf);
    Write(b, 5, b->lowerEdgeGroundDistance * sf);
    return 1;
}

// Stores value in field when it differs (a NaN always does); answers
// whether it did.
bool Change(float* field, double value) {
    const float v = ToStored(value);
    if (v == *field) return false;
    *field = v;
    return true;
}

int32_t SetCameraAngles(UserMemoryBlock* b, const int32_t* a) {
    bool changed = false;
    if (Change(&b->angle1, Unscaled(a[0], b->scale))) {
        RotationX(b->rotationX, b->angle1);
        changed = true;
    }
    if (Change(&b->angle2, Unscaled(a[1], b->scale))) {
        RotationY(b->rotationY, b->angle2);
        changed = true;
    }
    if (Change(&b->angle3, Unscaled(a[2], b->scale))) {
        RotationZ(b->rotationZ, b->angle3);
        changed = true;
    }
    return changed ? 1 : 0;
}

int32_t SetCameraPosition(UserMemoryBlock* b, const int32_t* a) {
    bool changed = Change(&b->cameraX, Unscaled(a[0], b->scale));
    changed = Change(&b->cameraY, Unscaled(a[1], b->scale)) || changed;
    changed = Change(&b->cameraZ, Unscaled(a[2], b->scale)) || changed;
    return changed ? 1 : 0;
}

int32_t PolarToXY(UserMemoryBlock* b, const int32_t* a) {
    const double angle = Radians(static_cast<double>(a[0]) / static_cast<double>(a[1]));
    const double r = a[2];
    Write(b, 0, r * std::sin(angle));
    Write(b, 1, r * std::cos(angle));
    return 1;
}

int32_t GetPixelAngles(UserMemoryBlock* b) {
    const double sf = static_cast<float>(b->scale);
    Write(b, 0, b->degreesPerPixelH * sf * sf);
    Write(b, 1, b->degreesPerPixelV * sf * sf);
    b->writeVariable(kFirstResult + 2, b->scale);
    return 1;
}

int32_t ProjectPoint(UserMemoryBlock* b, const int32_t* a) {
    const double d[3] = {Unscaled(a[0], b->scale) - b->cameraX, Unscaled(a[1], b->scale) - b->cameraY,
                         Unscaled(a[2], b->scale) - b->cameraZ};
    const auto& m = b->rotationY;
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = d[0] * m[0][k] + d[1] * m[1][k] + d[2] * m[2][k];
    const double perRadian = kDegreesPerRadianF;
    Write(b, 0, std::atan2(q[0], q[2]) * perRadian / b->degreesPerPixelH);
    Write(b, 1, (std::atan2(q[1], q[2]) * perRadian - b->lowerEdgeAngle) / b->degreesPerPixelV);
    return 1;
}

int32_t RotateXY(UserMemoryBlock* b, const int32_t* a) {
    // A scale of 0 (no camera set yet) has no angle: nothing is written.
    if (b->scale == 0) return 0;
    // In 64 bits: INT32_MIN / -1 does not fit in 32.
    const int64_t degrees = static_cast<int64_t>(a[0]) / b->scale;
    const double angle = Radians(static_cast<double>(degrees));
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = a[1], y = a[2];
    Write(b, 0, x * c + y * s);
    Write(b, 1, y * c - x * s);
    return 1;
}

int32_t Bounce(UserMemoryBlock* b, const int32_t* a) {
    const double x = static_cast<float>(a[0]), y = static_cast<float>(a[1]);
    const double nx = a[2], ny = a[3];
    const double length = std::sqrt(nx * nx + ny * ny);
    const double u0 = nx / length, u1 = ny / length;
    const double p = x * u0 + y * u1;
    const double rx = x - 2 * p * u0;
    float ry = ToStored(y - 2 * p * u1);
    if (a[3] >= 0) ry = ToStored(static_cast<double>(ry) * kBounceDampingY);
    Write(b, 0, rx * kBounceDampingX);
    Write(b, 1, ry);
    return 1;
}

}  // namespace

int32_t ToScriptValue(double v) {
    // 2^63: the first value past the 64-bit range, and -2^63 the last in it.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(v) || v >= kLimit || v < -kLimit) return 0;
    const auto wide = static_cast<uint64_t>(static_cast<int64_t>(v));
    return static_cast<int32_t>(static_cast<uint32_t>(wide));
}

int32_t Dispatch(UserMemoryBlock* block, int32_t command, const int32_t* arguments) {
    switch (command) {
        case UCMD_ATAN2: return Atan2(block, arguments);
        case UCMD_SQRT: return Sqrt(block, arguments);
        case UCMD_SET_CAMERA: return SetCamera(block, arguments);
        case UCMD_SET_CAMERA_ANGLES: return SetCameraAngles(block, arguments);
        case UCMD_SET_CAMERA_POSITION: return SetCameraPosition(block, arguments);
        case UCMD_POLAR_TO_XY: return PolarToXY(block, arguments);
        case UCMD_GET_PIXEL_ANGLES: return GetPixelAngles(block);
        case UCMD_PROJECT_POINT: return ProjectPoint(block, arguments);
        case UCMD_ROTATE_XY: return RotateXY(block, arguments);
        case UCMD_BOUNCE: return Bounce(block, arguments);
        default: return 0;
    }
}

}  // namespace ferncart
