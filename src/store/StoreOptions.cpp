/*
 * Holds the options in force in one function-local static and builds the two presets.
 */
#include "StoreOptions.h"

#include "CHIntent.h"

namespace {

StoreOptions& inForce()
{
    // Created on first use, so that code running before main never meets an unconstructed object.
    static StoreOptions options = StoreOptions::kavo();
    return options;
}

} // namespace

StoreOptions StoreOptions::kavo()
{
    StoreOptions o;
    o.journalMode = QStringLiteral("DELETE");
    return o;
}

StoreOptions StoreOptions::dropTool()
{
    StoreOptions o;
    o.journalMode = QStringLiteral("WAL");
    o.checkSetupAnswers = true;
    o.createMissingFile = false;
    o.skuNumberMember = true;
    o.clearChildLists = true;
    o.probeTableOnRemove = true;
    o.dropJsonNulls = true;
    o.reportXmlErrors = true;
    return o;
}

const StoreOptions& StoreOptions::current()
{
    return inForce();
}

void StoreOptions::set(const StoreOptions& options)
{
    // Assigned before the renewal, so that the new prototypes are made under the new options.
    inForce() = options;
    // The prototypes were made before main, with the options then in force.
    CHIntent::renewRegisteredClasses();
}
