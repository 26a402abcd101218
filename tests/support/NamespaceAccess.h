#pragma once
// A REST adapter and a namespace interface on it, as the application object
// holds them for the executors. Nothing reaches a controller unless an
// executor asks; the adapter opens the call lock "/tmp/vantorrest.lock", so
// tests that use it run inside the host sandbox.
#include "CToviAdapter.h"
#include "CToviInterface.h"

namespace kavotest {

struct NamespaceAccess
{
    CToviAdapter adapter{QStringLiteral("/opt/kavo/bin"), false, true};
    CToviInterface tovi{adapter, false};
};

} // namespace kavotest
