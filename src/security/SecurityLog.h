#pragma once
// The one way a check of this subsystem reports a failed step: one ERROR
// line naming the step's own source line, and false.
#include "CLogger.h"

#define KAVO_FAIL(message) (KAVO_LOG(CLogger::ERROR, (message)), false)
