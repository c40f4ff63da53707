// Chores: an actor's costume animates through 16 limbs. A chore and a
// direction name a sequence entry (chore x 4 + direction) of the costume's
// "AKCH" table, which gives some limbs a run of the "AKSQ" token stream and a
// mode; starting a chore applies that entry.
#pragma once

#include <cstdint>

// Chore numbers that stand for the actor's own init, walk, stand, talk-start
// and talk-stop chores, and the chore that only turns the running sequences.
inline constexpr int kChoreNumberInit = 56;
inline constexpr int kChoreNumberWalk = 57;
inline constexpr int kChoreNumberStand = 58;
inline constexpr int kChoreNumberTalkStart = 59;
inline constexpr int kChoreNumberTalkStop = 60;
inline constexpr int kChoreNumberTurn = 62;
inline constexpr int kMaxChore = 63;

// Limb modes of a sequence record.
inline constexpr uint8_t kLimbModeStop = 1;
inline constexpr uint8_t kLimbModeHide = 4;
inline constexpr uint8_t kLimbModeShow = 5;

// Activity codes around a chore start and a costume change of a shown actor.
inline constexpr int kTraceStartAnim = 24;
inline constexpr int kTraceChangeCostume = 21;
inline constexpr int kTraceShowActor = 23;

void StartAnim(int actor, int chore, int direction);
// Applies sequence entry of the actor's costume to the limbs the mask selects
// (bit 15 = limb 0).
void ApplySequence(int actor, int entry, uint32_t limbMask);
// Stops every limb and clears the aux state.
void ResetLimbs(int actor);
// One animation step of every running limb once the actor's animation delay
// has run out; a limb that changed asks for a redraw. Actor 0: nothing.
void AnimateActor(int actor);
