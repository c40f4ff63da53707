// The costume renderer: the drawing colour table of an actor and the
// per-frame drawing of its costume, limb by limb, through the cel codecs.
#pragma once

#include <cstdint>

// Where DrawActor puts the drawing: the actor's screen position and the
// depth plane it is drawn behind.
struct CostumePlacement {
    int32_t x = 0;
    int32_t y = 0;
    int zPlane = 0;
};

// Fills the drawing colour table from the costume's "AKPL" and the actor's
// colour overrides.
void set_actor_palette(int actor);
const uint8_t* ActorColourTable();
int ActorColourCount();

// Draws the actor's costume for this frame when its redraw byte is set; a
// painter that asks for it keeps the actor redrawing in the next frame.
void DrawCostume(int actor, const CostumePlacement& at);
