// Actor records and the passes over them.
#pragma once

// Whether some actor in the current room wears the costume.
bool IsCostumeInUse(int costume);
