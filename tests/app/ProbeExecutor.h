#pragma once
// An executor that does nothing of its own (its run returns 33), for the
// tests of what every executor inherits from the base: its messages and its
// status writers.
#include "CCommandExecutor.h"

namespace kavotest {

class Probe : public CCommandExecutor
{
public:
    Probe(bool autoMode, bool quiet, CToviInterface& tovi) : CCommandExecutor(autoMode, quiet, tovi) {}
    int execute() override { return 33; }
};

} // namespace kavotest
