// The actor passes over the strips: which actors must be drawn again because
// something was drawn over or under them, and the background restored under
// the actors that are redrawn.
#pragma once

// After an actor is drawn: every actor that shares a visible strip with
// another is drawn again. The plain form tests each actor number against
// each strip; both set the same bytes.
void MarkStripSharingActors();
void MarkStripSharingActorsPlain();
// Spreads the redraw and restore bytes to the actors whose strips were drawn
// over this frame or that overlap an actor being redrawn. The plain form
// tests each actor number against each strip; both set the same bytes.
void MarkActorsForRedraw();
void MarkActorsForRedrawPlain();
// Restores the background under every actor whose restore byte is set, run
// by run of strips, and clears the restore bytes.
void RedrawActorStrips();
// Sets the redraw and restore bytes of actors 1..61.
void MarkAllActorsForRedraw();
