#pragma once
// The command table: one row per command id with the keywords that name it
// on the command line, the option rule its command object applies, how the
// executor factory builds its executor graph, and the steps the on-demand
// run takes around it. The parser, the command object (through the rule the
// parser hands it), the factory and the on-demand run all read this table,
// so a new command is one row here, its rule in CCommand and its builder in
// the factory.
//
// Invariants (checked when the table is compiled): ids ascend, so each id
// has one row; every keyword is upper case, as the parser compares it, and
// names one command.
#include "CCommand.h"
#include "CommandId.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <cstddef>

class CCommandExecutor;
class CCommandExecutorFactory;

// The steps of the on-demand run a command passes, as bits of a row.
enum RunGuard : unsigned {
    // Waits for an interrupted initialisation with the controller: refused
    // while the service recovers it, recovered here first otherwise. An
    // offline request ("offlinehighsecurity", "serversettings") skips it.
    GUARD_RECOVERED_FIRST = 1u << 0,
    // Only with GUARD_RECOVERED_FIRST: the provider restored and migrated,
    // the pages synced from the controller and the update mode checked
    // before the command runs; the update mode may skip the command.
    GUARD_UPDATE_MODE = 1u << 1,
    // A firmware update request (stage, deploy): the update mode skips it
    // when nothing is queued or requested, and refuses it in the legacy mode.
    GUARD_UPDATE_REQUEST = 1u << 2,
    // The controller session is closed once the command has run.
    GUARD_CLOSES_SESSION = 1u << 3,
};

struct CommandEntry
{
    // Builds the command's executor graph from its parameter records; null
    // when the factory's mode has no executor for the command.
    using Builder = QSharedPointer<CCommandExecutor> (CCommandExecutorFactory::*)(HIntentList& parameters);

    CommandId id;
    const char* keyword;           // null: no command line names the command
    const char* alias;             // a second keyword, or null
    CCommand::ParameterRule rule;  // the options the command line may give
    Builder build;                 // the factory's builder
    unsigned guards;               // RunGuard bits
};

class CommandTable
{
public:
    // The row of that id; null for 24 and every id outside the table.
    static const CommandEntry* find(int id);
    // The highest id of the table: every id above it names no command.
    static int lastId();
    // Every keyword and alias to its command id.
    static QHash<QString, int> keywords();
    // Whether the on-demand run takes that step for the id. An id outside
    // the table passes the steps of most commands: the recovery, the update
    // mode and the session's close.
    static bool has(int id, RunGuard guard);

private:
    struct Rows
    {
        const CommandEntry* begin;
        std::size_t size;
    };
    // The table itself; a member, so that it may name the factory's
    // builders.
    static Rows rows();
};
