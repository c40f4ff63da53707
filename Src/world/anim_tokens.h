// Costume animation tokens: each limb of an actor plays a run of the
// costume's "AKSQ" token stream. A token is a cel to show or a control token
// that tests or changes actor state, queues sounds and chores, jumps, or ends
// the step. One step of a limb moves by the limb's mode, runs the continuing
// tokens it meets and ends on a cel, a resting token or a jump.
#pragma once

#include <cstdint>
#include <span>

// Limb modes that move the position at every pass of a step; other modes
// stay where they are.
inline constexpr uint8_t kLimbModeLoop = 2;
inline constexpr uint8_t kLimbModeOnce = 3;
inline constexpr uint8_t kLimbModeScript = 6;
inline constexpr uint8_t kLimbModeScriptUndrawn = 8;

// Advances the actor's limb by one animation step through aksq (the "AKSQ"
// payload) and stores its new position. frameTable is the limb's table of
// u16 positions in the "AKFO" payload, running to the end of that payload
// (no data: the costume has no "AKFO"), and frameCount its entry count.
// Gives 1 when the limb's picture changed, else 0. Bad data, and a step that
// never comes to rest, end in a fatal report.
int StepLimb(int actor, int limb, std::span<const uint8_t> aksq, std::span<const uint8_t> frameTable,
             uint32_t frameCount);
