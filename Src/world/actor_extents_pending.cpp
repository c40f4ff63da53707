// Stands in for the actor records' strip extents until they land; the cel
// painters call it after each drawing.
void ExtendActorStripExtents(int, int, int, int, int) {}
