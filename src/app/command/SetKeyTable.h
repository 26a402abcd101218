#pragma once
// The SET key table: one row per key with its name on the command line and
// in settings files, who may give it, the rule that checks (and sometimes
// rewrites) its value, and the page it is stored on. The command line, the
// settings-file readers, the namespace document checks and the set executor
// read it; the executor binds its setters to the same ids (its own table,
// checked against kSetKeyCount). A new key is one row here, its rule, and
// its setter.
//
// Invariants (checked when the table is compiled): the rows are the ids 1 to
// kSetKeyCount in order; every name is upper case, as the readers compare
// it, and names one key.
#include "SetKey.h"

#include <QString>

// Who may give a key.
enum class SetKeyScope {
    Public,      // the command line and settings files
    SelfUpdate,  // settings files only, and honoured only during a self-update
    Internal,    // settings files only
};

// The page a key's value is stored on.
enum class SetKeyPage {
    Tool,      // the tool's namespace "ZORBKAVO"
    Settings,  // "Settings"
    None,      // no page: the controller login, taken by the command-line run
};

struct SetKeyEntry
{
    // Checks the value, may rewrite it in place, and on refusal prints and
    // logs its message unless quiet. Null: every value is accepted.
    using ValueRule = bool (*)(QString& value, bool quiet);

    SetKey id;
    const char* name;  // upper case
    SetKeyScope scope;
    ValueRule rule;
    SetKeyPage page;
};

class SetKeyTable
{
public:
    // The row of that id; null for 0 and every id above kSetKeyCount.
    static const SetKeyEntry* find(int id);
    static const SetKeyEntry* begin();
    static const SetKeyEntry* end();
};
