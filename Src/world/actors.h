// Actor records: the fixed table of actors 0..61 (1..61 used), their setters
// and getters, the condition word, placing and showing actors in rooms, the
// per-actor strip extents, the talkie-slot references and the queue of
// animation commands that the costume tokens fill during the actor pass.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"

inline constexpr int kNumActors = 62;
inline constexpr int kMaxActor = 61;
inline constexpr int kNumActorVars = 27;
inline constexpr int kNumColourOverrides = 64;
inline constexpr int kNumActorStrips = 80;
inline constexpr int kNumActorSounds = 32;
inline constexpr int kNumActorTalkieRefs = 32;
inline constexpr int kNumLimbs = 16;
inline constexpr int kNumActorChores = 5;

// Bit 0 of the flag word: the actor's old image is not erased.
inline constexpr uint32_t kActorNoErase = 1;

// Walk state bits.
inline constexpr uint8_t kWalkNew = 1;
inline constexpr uint8_t kWalkMoving = 2;
inline constexpr uint8_t kWalkTurning = 4;
inline constexpr uint8_t kWalkLastLeg = 8;

// The actor's own chores, in the order of its chore list.
inline constexpr int kChoreInit = 0;
inline constexpr int kChoreWalk = 1;
inline constexpr int kChoreStand = 2;
inline constexpr int kChoreTalkStart = 3;
inline constexpr int kChoreTalkStop = 4;

// Condition word: bits 0..12 are talk conditions 1..13, bits 16..30 user
// conditions 1..15.
inline constexpr uint32_t kTalkConditionBits = 0x1FFF;
inline constexpr uint32_t kUserConditionBits = 0x7FFF0000;

// A limb that plays no sequence.
inline constexpr uint32_t kNoSequence = 0xFFFF;

// Animation state of the 16 limbs.
struct ActorLimbs {
    uint8_t type[kNumLimbs];  // 0 stopped, else the sequence's mode byte
    uint32_t hidden;          // bit i: limb i is not drawn
    uint32_t position[kNumLimbs];
    uint32_t loopStart[kNumLimbs];
    uint32_t end[kNumLimbs];
    uint32_t sequence[kNumLimbs];  // chore x 4 + direction, kNoSequence for none
    uint32_t frameTableOffset[kNumLimbs];
    uint32_t frameTableCount[kNumLimbs];
    uint32_t conditionTableOffset[kNumLimbs];
};

// Destination, path and step state of the current walk.
struct WalkState {
    int32_t destinationX, destinationY;
    uint8_t destinationBox;
    uint8_t finalDirection;
    uint8_t nextBox;
    int32_t legStartX, legStartY;
    int32_t legTargetX, legTargetY;
    int32_t stepX, stepY;          // 16.16 pixels per step
    int32_t fractionX, fractionY;  // low 16 bits carried between steps
};

// The aux frame's erase rectangle, pending or not.
struct AuxState {
    uint32_t pending;
    int32_t left, top, right, bottom;
};

struct ActorRecord {
    int32_t layer;
    uint32_t flags;
    uint32_t shadowImage;
    uint32_t actorImage;
    int32_t vars[kNumActorVars];
    int32_t drawnTop, drawnBottom;
    int32_t x, y;
    int32_t elevation;
    int32_t animOffsetX, animOffsetY;
    int32_t walkSpeedX, walkSpeedY;
    int32_t colourOverrides[kNumColourOverrides];  // -1 = none
    int32_t talkX, talkY;
    int32_t width;
    int32_t stripTops[kNumActorStrips];
    int32_t stripBottoms[kNumActorStrips];
    Rect clip;
    AuxState aux;
    uint32_t talking;
    uint32_t sounds[kNumActorSounds];
    int32_t talkieRefs[kNumActorTalkieRefs];  // talkie slot numbers, -1 = none
    uint32_t costumeHidden;
    uint32_t conditions;
    uint8_t shown;
    uint32_t room;
    uint32_t costume;
    uint8_t zPlane;
    uint8_t talkConditionHeld;
    uint8_t scaleX, scaleY;
    uint8_t talkColour;
    uint8_t lastChore;
    uint8_t ignoreBoxes;
    uint8_t forcedZPlane;
    uint8_t facingLocked;
    uint8_t drawIntoBackground;
    uint8_t animDelay;
    uint8_t animCounter;
    uint8_t box;
    uint8_t redraw;
    uint8_t restoreBackground;
    uint8_t facing;
    uint8_t turnTarget;
    uint8_t walkState;
    uint8_t flip;
    uint8_t initChorePending;
    uint8_t talkCharset;
    uint8_t chores[kNumActorChores];
    ActorLimbs limbs;
    WalkState walk;
    uint8_t reserved[13];  // saved as held, without meaning
};

// The record of actor 0..61 (a number outside is a fatal range report).
const ActorRecord& GetActorRecord(int actor);
ActorRecord& MutableActorRecord(int actor);
// The record of an actor 1..61, the only ones in use; another number is the
// fatal range report "Actor %d out of range".
ActorRecord& CheckedActor(int actor);

// Every record zero, no queued command, drawing not stopped, the default
// clip rectangle empty (module reset).
void ResetActors();

// ---- Setters and getters ----
void SetActorErase(int actor, int value);
void SetActorLayer(int actor, int32_t layer);
void SetActorShadowImage(int actor, int image);
void ResetActorConditions(int actor);
void SetActorCondition(int actor, int condition, bool on);
int GetActorTalkCondition(int actor, int condition);
void SetActorTalkConditionFromAkos(int actor, int condition);
void SetActorTalkCondition(int actor, int condition);
void SetActorUserCondition(int actor, int condition, bool on);
int GetActorUserCondition(int actor, int condition);
uint32_t GetActorUserConditions(int actor);
void SetActorUserConditions(int actor, uint32_t bits);
void SetActorTalking(int actor, uint32_t value);
// Actor -1 sets the default rectangle; all four -1 copy the default into the
// actor's.
void SetActorClipRect(int actor, int32_t left, int32_t top, int32_t right, int32_t bottom);
Rect GetDefaultActorClipRect();
void SetActorRemapColor(int actor, int colour, int newColour);
uint32_t GetActorSoundEntry(int actor, int index);
int32_t GetActorVar(int actor, int var);
void SetActorVar(int actor, int var, int32_t value);

// Costume -1 hides the costume's limbs, -2 shows them again.
void SetActorCostume(int actor, int costume);
// Mode 1 full, 2 partial, any other the common part only.
void InitActor(int actor, int mode);

// ---- Placing and showing ----
void PutActor(int actor, int32_t x, int32_t y, int room);
void ShowActor(int actor);
void HideActor(int actor);
// Moves the actor to the nearest point of its walk boxes and takes the box's
// depth plane and scale; a box with a direction mode turns it.
void PlaceActorInBox(int actor);
// Scale x and y from the actor's box: its scale, or the row of the room
// scale table it names.
void UpdateActorScale(int actor);

// Set by PutActor for the followed actor (system variable 9); room entry
// reads it after the entry scripts.
bool IsEgoPlaced();
void SetEgoPlaced(bool placed);

// Clear (stop) or set (start) the redraw and restore bytes of every record;
// while stopped, actors are not drawn and aux rectangles not erased.
void StopDrawingActors();
void StartDrawingActors();
bool IsActorDrawingStopped();

// ---- Strip extents ----
// Every strip top 480 and bottom 0.
void ResetActorStripExtents(int actor);
// Widens the strips that left..right covers (x relative to the visible
// area) to rows top..bottom, held to 0..479.
void ExtendActorStripExtents(int actor, int32_t left, int32_t top, int32_t right, int32_t bottom);

// ---- Talkie-slot references ----
void FreeUpActorTalkieSlots(int actor);
void ResetAllTalkieSlotRefs();
// Whether some actor 1..61 lists the talkie slot.
bool IsTalkieSlotReferenced(int slot);

// ---- Animation commands ----
inline constexpr int kAnimQueueRows = 32;
inline constexpr int kAnimCommandPutNowhere = 1;
inline constexpr int kAnimCommandStartScript = 2;
inline constexpr int kAnimCommandSound = 3;
inline constexpr int kAnimCommandChore = 4;
inline constexpr int kAnimCommandZPlane = 5;
inline constexpr int kAnimCommandOffset = 6;
inline constexpr int kAnimCommandAuxFrame = 7;
inline constexpr int kAnimCommandTalkie = 8;
inline constexpr int kAnimCommandSoundFlag4 = 9;
void QueueAnimCommand(int kind, int actor, int32_t a, int32_t b);
// Runs the queued rows from the last to the first and empties the queue.
void ProcessAnimQueue();
int AnimQueueCount();
// Row n of the queue, 0 the first queued (n below the count).
struct AnimCommandRow {
    int32_t kind, actor, a, b;
    bool operator==(const AnimCommandRow&) const = default;
};
AnimCommandRow GetAnimQueueRow(int row);
// The queue empty (module reset).
void ResetAnimQueue();

// ---- For the other modules ----
// Whether some actor in the current room wears the costume.
bool IsCostumeInUse(int costume);

// The actor's walk state bits (1 new walk, 2 moving, 4 turning, 8 last leg);
// 0 while it stands. The actor number is 1..61.
int GetActorWalkState(int actor);

// Room change: takes every shown actor off the screen, and brings on every
// actor 1..61 whose room is the given room.
void HideAllActors();
void ShowRoomActors(int room);

// Position of an actor in the current room through x and y: 0 when found,
// else -1 (x and y untouched).
int GetActorXY(int actor, int32_t* x, int32_t* y);
// The actor's horizontal scale byte (255 = full size).
int GetActorScaleX(int actor);
// Whether the actor walks and stands free of the walk boxes.
bool ActorIgnoresBoxes(int actor);

// ---- Saved games ----
// The 62 records, each of its fields in order, little-endian and packed,
// then 13 reserved bytes.
inline constexpr int kActorRecordBytes = 1931;
inline constexpr int kActorRecordsRegionBytes = kNumActors * kActorRecordBytes;
void SaveActorRecords(uint8_t* region);
// Checked before loading: rooms and costumes within the index's counts,
// talkie slots -1..15, walk state bits 0..15, position, animation offsets
// and elevation within +-2^28. (A box number is a byte that
// the box lookups test against the room's boxes.)
bool CheckActorRecords(const uint8_t* region, std::string& problem);
void LoadActorRecords(const uint8_t* region);
// The default clip rectangle, one 32-bit edge per region: left, top, right,
// bottom (edge 0..3).
void SaveActorClipEdge(int edge, uint8_t* region);
void LoadActorClipEdge(int edge, const uint8_t* region);
// The entry scripts' actor-placed flag, 32 bits.
void SaveEgoPlaced(uint8_t* region);
void LoadEgoPlaced(const uint8_t* region);
