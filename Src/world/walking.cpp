#include "world/walking.h"

#include <algorithm>
#include <cstdint>

#include "core/error_report.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/object_state.h"

namespace {

// Actors of these classes see their box mirrored horizontally or vertically.
constexpr int kClassMirrorX = 30;
constexpr int kClassMirrorY = 29;

// Box direction modes (flags bits 0..2).
constexpr int kModeTurn = 0;
constexpr int kModeHorizontal = 1;
constexpr int kModeVertical = 2;
constexpr int kModeLeft = 3;
constexpr int kModeRight = 4;
constexpr int kModeUp = 5;
constexpr int kModeDown = 6;

constexpr int64_t kOne = 65536;  // 1.0 in 16.16 fixed point
constexpr int kScaleShift = 8;   // steps are scaled by scale / 256

// The next direction of a turning actor, by facing and target: a half turn
// goes through the direction between (left to right passes down, up to
// down passes left, down to up passes right).
constexpr uint8_t kTurnTable[4][4] = {
    {0, 2, 2, 3},
    {2, 1, 2, 3},
    {0, 1, 2, 1},
    {0, 1, 0, 3},
};

// Script coordinates and speeds take the whole 32-bit range: the step
// arithmetic is done wide and its results are stored as 32 bits.
using Wide = __int128;

int32_t Low32(Wide v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

Wide Abs(Wide v) {
    return v < 0 ? -v : v;
}

// The actor stands in the box: its depth plane and scale are the box's.
void EnterBox(int actor, int box) {
    ActorRecord& a = MutableActorRecord(actor);
    a.box = static_cast<uint8_t>(box);
    a.zPlane = static_cast<uint8_t>(GetBoxMask(box));
    UpdateActorScale(actor);
}

struct Range {
    int32_t low, high;
};

Range Ordered(int32_t u, int32_t v) {
    return u <= v ? Range{u, v} : Range{v, u};
}

// Two collinear edges are shared when their ranges overlap; ranges that
// only touch at one value count when one of the edges is a single point.
bool RangesShared(Range a, Range b) {
    if (a.low > b.high || a.high < b.low) return false;
    if (std::max(a.low, b.low) == std::min(a.high, b.high)) return a.low == a.high || b.low == b.high;
    return true;
}

Wide Clamp(Wide v, Range r) {
    return v < r.low ? r.low : v > r.high ? r.high : v;
}

// The point of the box nearest to (x, y): the point itself when the box holds
// it, else the nearest point of its outline (edges in corner order, a later
// edge only when strictly nearer, as ClosestPointInBox takes them, but at any
// distance).
BoxPoint NearestPointOfBox(int box, int32_t x, int32_t y) {
    if (PointInBox(box, x, y)) return {x, y};
    const BoxCorners c = LoadBoxCorners(box);
    BoxPoint best;
    Wide bestDistance = -1;
    for (int k = 0; k < 4; ++k) {
        const BoxPoint& p = c.c[k];
        const BoxPoint& q = c.c[(k + 1) % 4];
        const BoxPoint on = ClosestPointOnSegment(p.x, p.y, q.x, q.y, x, y);
        const Wide dx = Wide{on.x} - x, dy = Wide{on.y} - y;
        const Wide d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance) {
            best = on;
            bestDistance = d;
        }
    }
    return best;
}

// Crossing over a shared vertical edge at x = e, given the y ranges of the
// edges of a and b.
int CrossVertical(const ActorRecord& a, int32_t e, Range ra, Range rb, bool intoDestination,
                  BoxPoint* crossing) {
    Wide y = a.y;
    if (intoDestination && a.walk.destinationX != a.x) {
        // The y where the straight line to the destination meets the edge;
        // a zero quotient whose signs do not agree counts as one row up.
        const Wide product = (Wide{a.walk.destinationY} - a.y) * (Wide{e} - a.x);
        const Wide divisor = Wide{a.walk.destinationX} - a.x;
        Wide q = product / divisor;
        if (q == 0 && !((product > 0 && divisor > 0) || (product < 0 && divisor < 0))) q = -1;
        y = a.y + q;
    }
    const Wide held = Clamp(Clamp(y, rb), ra);
    if (held == y && intoDestination) return 1;
    *crossing = {e, Low32(held)};
    return 0;
}

// Crossing over a shared horizontal edge at y = e, given the x ranges.
int CrossHorizontal(const ActorRecord& a, int32_t e, Range ra, Range rb, bool intoDestination,
                    BoxPoint* crossing) {
    Wide x = a.x;
    if (intoDestination && a.walk.destinationY != a.y)
        x = a.x + (Wide{e} - a.y) * (Wide{a.walk.destinationX} - a.x) / (Wide{a.walk.destinationY} - a.y);
    const Wide held = Clamp(Clamp(x, rb), ra);
    if (held == x && intoDestination) return 1;
    *crossing = {Low32(held), e};
    return 0;
}

void SetLastLeg(ActorRecord& a) {
    a.walkState |= kWalkLastLeg;
}

// The walk has ended: the actor stands in the destination box and turns to
// the final direction.
void Arrive(int actor) {
    ActorRecord& a = MutableActorRecord(actor);
    a.walkState = 0;
    if (a.walk.destinationBox != 0) {
        a.box = a.walk.destinationBox;
        a.zPlane = static_cast<uint8_t>(GetBoxMask(a.box));
    }
    StartAnim(actor, kChoreNumberStand, a.facing);
    if (a.walk.finalDirection != kKeepFacing && a.walk.finalDirection != a.turnTarget &&
        a.facingLocked == 0) {
        a.turnTarget = a.walk.finalDirection;
        a.walkState = kWalkTurning;
    }
}

// One frame of turning: one step through the turn table, or the turn is done.
void TurnStep(int actor) {
    ActorRecord& a = MutableActorRecord(actor);
    if (a.facingLocked == 0) {
        const int d = GetWalkFacing(actor, 0);
        if (d != a.facing) {
            StartAnim(actor, kChoreNumberTurn, d);
            return;
        }
    }
    a.walkState = 0;
}

// Plans the walk from the actor's box: boxes it already stands at the border
// of are entered at once, and the first leg that moves it is started.
void PlanWalk(int actor) {
    ActorRecord& a = MutableActorRecord(actor);
    a.walkState &= static_cast<uint8_t>(~kWalkNew);
    // A path through more boxes than the set holds goes round in a circle
    // (a matrix whose routes lead back while the actor stands on each
    // crossing point): it is taken as no way on.
    const int boxLimit = GetBoxCount();
    int entered = 0;
    for (int b = a.box; b != 0;) {
        const int destination = a.walk.destinationBox;
        if (b == destination) {
            SetLastLeg(a);
            StartWalkLeg(actor, a.walk.destinationX, a.walk.destinationY);
            return;
        }
        const int n = GetNextBox(b, destination);
        if (n == 0 || entered++ > boxLimit) {
            // No way on: the walk ends where the actor stands.
            a.walk.destinationBox = static_cast<uint8_t>(b);
            SetLastLeg(a);
            return;
        }
        a.walk.nextBox = static_cast<uint8_t>(n);
        BoxPoint crossing;
        if (FindBoxCrossing(actor, b, n, destination, &crossing)) {
            SetLastLeg(a);
            StartWalkLeg(actor, a.walk.destinationX, a.walk.destinationY);
            return;
        }
        if (StartWalkLeg(actor, crossing.x, crossing.y) != 0) return;
        // Already on the crossing point: into the next box, and on.
        EnterBox(actor, n);
        a.walkState &= static_cast<uint8_t>(~kWalkNew);
        b = n;
    }
    // In no box: straight to the destination, whose box it takes.
    a.box = a.walk.destinationBox;
    a.walk.nextBox = a.walk.destinationBox;
    SetLastLeg(a);
    StartWalkLeg(actor, a.walk.destinationX, a.walk.destinationY);
}

// Whether an axis still has a step to take toward its leg target: it has not
// reached it, and its scaled step moves toward it. A step that scales to
// nothing (or leads away) never gets there.
bool AxisMoves(int32_t at, int32_t start, int32_t target, Wide move) {
    if (Abs(Wide{at} - start) >= Abs(Wide{target} - start)) return false;
    const Wide remaining = Wide{target} - at;
    return (move > 0 && remaining > 0) || (move < 0 && remaining < 0);
}

// The new coordinate of one axis in 16.16, truncated toward zero and held to
// the leg target when it would pass it. The fraction carried to the next step
// is the remainder of that truncation, so that the position goes on whole:
// for positions left of or above 0 its low 16 bits alone would add a pixel
// toward 0 at every step, and an actor stepping less than that away from 0
// would never arrive.
int32_t StepAxis(int32_t at, int32_t start, int32_t target, Wide move, int32_t* fraction) {
    const Wide v = move + Wide{at} * kOne + *fraction;
    Wide next = v / kOne;
    *fraction = Low32(v - next * kOne);
    if (Abs(next - start) > Abs(Wide{target} - start)) next = target;
    return Low32(next);
}

}  // namespace

void TurnActorTo(int actor, int direction) {
    ActorRecord& a = CheckedActor(actor);
    if (a.facingLocked != 0) return;
    a.turnTarget = static_cast<uint8_t>(direction);
    a.walkState = kWalkTurning;
}

void SetWalkSpeed(int actor, int32_t speedX, int32_t speedY) {
    ActorRecord& a = CheckedActor(actor);
    if (a.walkSpeedX == speedX && a.walkSpeedY == speedY) return;
    a.walkSpeedX = speedX;
    a.walkSpeedY = speedY;
    if (a.walkState != 0) StartWalkLeg(actor, a.walk.legTargetX, a.walk.legTargetY);
}

int GetWalkFacing(int actor, int moving) {
    const ActorRecord& a = CheckedActor(actor);
    if (a.facingLocked != 0) return a.facing;
    const int flags = a.ignoreBoxes != 0 ? 0 : GetBoxFlags(a.box);
    int t = a.turnTarget;
    const int f = a.facing;
    int xr = a.walk.stepX > 0 ? 1 : 0;
    int yd = a.walk.stepY > 0 ? 1 : 0;
    if ((flags & kBoxFlagMirrorX) != 0 || getClass(actor, kClassMirrorX) != 0) {
        if (t == kDirectionLeft || t == kDirectionRight) t ^= 1;
        xr = 1 - xr;
    }
    if ((flags & kBoxFlagMirrorY) != 0 || getClass(actor, kClassMirrorY) != 0) {
        if (t == kDirectionDown || t == kDirectionUp) t ^= 1;
        yd = 1 - yd;
    }
    // A facing or target outside the four directions has no table entry: the
    // target stands, and starting its chore reports it.
    const int d = f >= 0 && f < 4 && t >= 0 && t < 4 ? kTurnTable[f][t] : t;
    switch (flags & kBoxDirectionModeBits) {
        case kModeTurn:
            return d;
        case kModeHorizontal:
            if (moving) return xr;
            return t == kDirectionRight ? kDirectionRight : kDirectionLeft;
        case kModeVertical:
            if (moving) return kDirectionUp - yd;
            return t == kDirectionUp ? kDirectionUp : kDirectionDown;
        case kModeLeft:
            return kDirectionLeft;
        case kModeRight:
            return kDirectionRight;
        case kModeUp:
            return kDirectionUp;
        case kModeDown:
            return kDirectionDown;
        default:
            return moving ? d : t;
    }
}

int FindBoxCrossing(int actor, int a, int b, int destinationBox, BoxPoint* crossing) {
    const ActorRecord& actorRecord = CheckedActor(actor);
    const BoxCorners ca = LoadBoxCorners(a);
    const BoxCorners cb = LoadBoxCorners(b);
    const bool intoDestination = b == destinationBox;
    for (int j = 0; j < 4; ++j) {
        const BoxPoint& b0 = cb.c[j];
        const BoxPoint& b1 = cb.c[(j + 1) % 4];
        for (int i = 0; i < 4; ++i) {
            const BoxPoint& a0 = ca.c[i];
            const BoxPoint& a1 = ca.c[(i + 1) % 4];
            if (a0.x == a1.x && b0.x == b1.x && a0.x == b0.x) {
                const Range ra = Ordered(a0.y, a1.y), rb = Ordered(b0.y, b1.y);
                if (RangesShared(ra, rb))
                    return CrossVertical(actorRecord, a0.x, ra, rb, intoDestination, crossing);
            }
            if (a0.y == a1.y && b0.y == b1.y && a0.y == b0.y) {
                const Range ra = Ordered(a0.x, a1.x), rb = Ordered(b0.x, b1.x);
                if (RangesShared(ra, rb))
                    return CrossHorizontal(actorRecord, a0.y, ra, rb, intoDestination, crossing);
            }
        }
    }
    // Boxes that the matrix joins without a shared vertical or horizontal
    // edge: the actor heads for the nearest point of the next box.
    *crossing = NearestPointOfBox(b, actorRecord.x, actorRecord.y);
    return 0;
}

void StartWalk(int actor, int32_t x, int32_t y, int direction) {
    CheckRange("Illegal StartWalk actor %d", actor, 1, kMaxActor);
    int32_t tx = x, ty = y;
    const int box = AdjustXYToBoxes(actor, &tx, &ty);
    ActorRecord& a = MutableActorRecord(actor);
    if (static_cast<int>(a.room) != CurrentRoom()) {
        a.x = tx;
        a.y = ty;
        if (direction != kKeepFacing && a.facingLocked == 0) a.facing = static_cast<uint8_t>(direction);
        return;
    }
    const auto finalDirection = static_cast<uint8_t>(direction);
    if (a.ignoreBoxes != 0) {
        a.box = 0;
        a.walk.destinationBox = 0;
    } else {
        if (!PointInBox(a.walk.destinationBox, tx, ty)) a.walk.destinationBox = static_cast<uint8_t>(box);
        // The same walk again while it goes on changes nothing.
        if (a.walkState != 0 && a.walk.finalDirection == finalDirection && a.walk.destinationX == tx &&
            a.walk.destinationY == ty)
            return;
    }
    if (a.x == tx && a.y == ty) {
        // Already there: at most a turn.
        if (direction != kKeepFacing && direction != a.facing) TurnActorTo(actor, direction);
        return;
    }
    a.walk.destinationX = tx;
    a.walk.destinationY = ty;
    a.walk.finalDirection = finalDirection;
    a.walkState = static_cast<uint8_t>((a.walkState & kWalkMoving) | kWalkNew);
    a.walk.nextBox = a.box;
}

void UpdateWalk(int actor) {
    ActorRecord& a = CheckedActor(actor);
    const uint8_t w = a.walkState;
    if (w == 0) return;
    if ((w & kWalkNew) == 0) {
        if ((w & kWalkMoving) != 0 && WalkStep(actor) != 0) return;
        if ((a.walkState & kWalkLastLeg) != 0) {
            Arrive(actor);
            return;
        }
        if ((a.walkState & kWalkTurning) != 0) {
            TurnStep(actor);
            return;
        }
        // A leg into the next box ended: into it, and plan on.
        EnterBox(actor, a.walk.nextBox);
        a.walkState = static_cast<uint8_t>((w & kWalkMoving) | kWalkNew);
    }
    PlanWalk(actor);
}

int StartWalkLeg(int actor, int32_t x, int32_t y) {
    ActorRecord& a = CheckedActor(actor);
    if (a.x == x && a.y == y) return 0;
    const Wide dx = Wide{x} - a.x;
    const Wide dy = Wide{y} - a.y;
    Wide stepY = Wide{a.walkSpeedY} * kOne;
    if (dy < 0) stepY = -stepY;
    Wide stepX;
    if (dy != 0) {
        stepX = stepY * dx / dy;
    } else if (stepY != 0) {
        stepX = stepY * dx;
        stepY = 0;
    } else {
        // No y speed on a level leg: the x speed alone sets the step, at
        // most the leg's length (the product above would be 0 and the actor
        // would never arrive).
        stepX = std::min<Wide>(a.walkSpeedX, Abs(dx)) * kOne;
        if (dx < 0) stepX = -stepX;
    }
    // The x speed limits the step; with dx = 0 there is no x step to limit.
    if (dx != 0 && Abs(stepX / kOne) > a.walkSpeedX) {
        stepX = Wide{a.walkSpeedX} * kOne;
        if (dx < 0) stepX = -stepX;
        stepY = stepX * dy / dx;
    }
    a.walk.stepX = Low32(stepX);
    a.walk.stepY = Low32(stepY);
    a.walk.legStartX = a.x;
    a.walk.legStartY = a.y;
    a.walk.legTargetX = x;
    a.walk.legTargetY = y;
    a.walk.fractionX = 0;
    a.walk.fractionY = 0;
    return WalkStep(actor);
}

int WalkStep(int actor) {
    ActorRecord& a = CheckedActor(actor);
    a.redraw = 1;
    a.restoreBackground = 1;
    const Wide stepX = a.walk.stepX, stepY = a.walk.stepY;
    if (Abs(stepX) < 3 * Abs(stepY))
        a.turnTarget = stepY < 1 ? kDirectionUp : kDirectionDown;
    else
        a.turnTarget = stepX > 0 ? kDirectionRight : kDirectionLeft;

    const int d = GetWalkFacing(actor, 1);
    if ((a.walkState & kWalkMoving) == 0 || a.facing != d) {
        if (!(a.lastChore == a.chores[kChoreWalk] && a.facing == d)) StartAnim(actor, kChoreNumberWalk, d);
        a.walkState |= kWalkMoving;
    }
    if (a.box != a.walk.nextBox && PointInBox(a.walk.nextBox, a.x, a.y)) EnterBox(actor, a.walk.nextBox);

    const WalkState& w = a.walk;
    const int s = a.scaleX;
    const Wide moveX = (stepX >> kScaleShift) * s;
    const Wide moveY = (stepY >> kScaleShift) * s;
    // The leg ends when neither axis has a step left to take: both at their
    // targets, or an axis whose step never gets it there (the walk would go
    // on for ever, and a script waiting for the actor with it).
    if (!AxisMoves(a.x, w.legStartX, w.legTargetX, moveX) &&
        !AxisMoves(a.y, w.legStartY, w.legTargetY, moveY)) {
        a.walkState &= static_cast<uint8_t>(~kWalkMoving);
        return 0;
    }
    a.x = StepAxis(a.x, w.legStartX, w.legTargetX, moveX, &a.walk.fractionX);
    a.y = StepAxis(a.y, w.legStartY, w.legTargetY, moveY, &a.walk.fractionY);
    if (a.x == w.legTargetX && a.y == w.legTargetY) {
        a.walkState &= static_cast<uint8_t>(~kWalkMoving);
        return 0;
    }
    return 1;
}

void WalkActors() {
    for (int n = 1; n <= kMaxActor; ++n)
        if (static_cast<int>(GetActorRecord(n).room) == CurrentRoom()) UpdateWalk(n);
}
