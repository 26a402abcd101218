#pragma once
// Ending a child process together with every process it started. A child
// that runs past its time-out is killed with its whole tree of descendants,
// so that no grandchild (a shell's command, an engine's helper) is left
// running with the pipes of a run that has already ended.
#include <QtGlobal>

namespace ProcessTree {

// Sends SIGKILL to `pid` and to all its descendants, as /proc shows them.
// The root is stopped first so that it starts no new child meanwhile. Does
// nothing for a pid of 0 or below. The caller still reaps its own child.
void killTree(qint64 pid);

} // namespace ProcessTree
