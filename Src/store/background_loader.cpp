#include "store/background_loader.h"

// Nothing is ever queued yet; the background loader takes these over when it
// is built.
void QL_QueueGlobForLoad(int, int, int) {}

void QL_FinishGlobRead(int, int) {}

void QL_KillGlobInQueue(int, int) {}
