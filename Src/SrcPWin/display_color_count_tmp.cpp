// TEMPORARY until the display back end lands: the screen's colour count.
int GetDisplayColorCount() { return 256; }
