// The background load queue: globs read from their data files a piece at a
// time in the frame's spare time.
#pragma once

// Queues a glob for reading in the spare time, in the order of its key.
void QL_QueueGlobForLoad(int type, int number, int orderKey);

// Completes the reading of a queued glob at once.
void QL_FinishGlobRead(int type, int number);

// Drops a queued glob from the queue.
void QL_KillGlobInQueue(int type, int number);
