/*
 * Keeps the commands in one static array that is checked while compiling and only read at run
 * time. rows() holds the array and hands out a pointer and a size; find(), lastId() and keywords()
 * read it through that, and has() goes through find() to test a step bit. The constexpr helpers
 * come first because rows() asserts them on the array, and lookups rely on what they prove.
 */
#include "CommandTable.h"

#include "CCommandExecutorFactory.h"
#include "ConstexprText.h"

#include <iterator>

namespace {

// What most commands pass: the recovery, the update mode, the session's
// close.
constexpr unsigned kEveryStep = GUARD_RECOVERED_FIRST | GUARD_UPDATE_MODE | GUARD_CLOSES_SESSION;
// skipForUpdateMode() reads the added bit, and the on-demand run gets there only for rows that
// also have the recovery and update-mode bits.
constexpr unsigned kUpdateRequest = kEveryStep | GUARD_UPDATE_REQUEST;
// Register and deregister wait for the recovery but run whatever the update
// mode.
constexpr unsigned kRegistration = GUARD_RECOVERED_FIRST | GUARD_CLOSES_SESSION;

// Rejects just the letters a to z, so "?" passes, and so does a null or empty text.
constexpr bool upperCase(const char* text)
{
    for (; text && *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            return false;
    return true;
}

template <std::size_t N>
constexpr bool idsAscend(const CommandEntry (&rows)[N])
{
    // Comparing neighbours is enough for the whole order, and equality fails too: ids 3, 5, 5 stop
    // at the second 5.
    for (std::size_t i = 1; i < N; ++i)
        if (rows[i - 1].id >= rows[i].id)
            return false;
    return true;
}

template <std::size_t N>
constexpr bool keywordsUpperCaseAndUnique(const CommandEntry (&rows)[N])
{
    // Each row gives at most two names, so 2 * N slots cannot overflow.
    const char* names[2 * N] = {};
    std::size_t count = 0;
    for (const CommandEntry& row : rows) {
        for (const char* name : {row.keyword, row.alias}) {
            // Rows without a keyword, such as CMD_RECOVER, and rows without an alias take no slot,
            // so two nulls do not count as a duplicate.
            if (!name)
                continue;
            if (!upperCase(name))
                return false;
            for (std::size_t i = 0; i < count; ++i)
                if (constexprText::same(names[i], name))
                    return false;
            names[count++] = name;
        }
    }
    return true;
}

} // namespace

// The array has static storage, so the pointers handed out here and by find() stay valid for the
// whole run.
CommandTable::Rows CommandTable::rows()
{
    using C = CCommand;
    using F = CCommandExecutorFactory;
    // Help, version and clearvantorcreds take none of the steps.
    static constexpr CommandEntry kRows[] = {
        {CMD_HELP, "HELP", "?", &C::validateParametersHelpCommand, &F::buildHelp, 0},
        {CMD_STATUS, "STATUS", nullptr, &C::validateParametersStatusCommand, &F::buildStatus, kEveryStep},
        {CMD_STAGE, "STAGE", nullptr, &C::validateParametersStageCommand, &F::buildStage, kUpdateRequest},
        {CMD_DEPLOY, "DEPLOY", nullptr, &C::validateParametersInstallCommand, &F::buildDeploy, kUpdateRequest},
        {CMD_DEPLOYREBOOT, "DEPLOYREBOOT", nullptr, &C::validateParametersInstallrebootCommand,
         &F::buildDeployReboot, kUpdateRequest},
        {CMD_SET, "SET", nullptr, &C::validateParametersSetCommand, &F::buildSet, kEveryStep},
        {CMD_IMPORTCONFIG, "IMPORTCONFIG", nullptr, &C::validateParametersImportConfigCommand,
         &F::buildImportConfig, kEveryStep},
        {CMD_EXPORTCONFIG, "EXPORTCONFIG", nullptr, &C::validateParametersExportConfigCommand,
         &F::buildExportConfig, kEveryStep},
        {CMD_REGISTER, "REGISTER", nullptr, &C::validateParametersRegisterCommand, &F::buildRegister, kRegistration},
        {CMD_DEREGISTER, "DEREGISTER", nullptr, &C::validateParametersDeregisterCommand, &F::buildDeregister,
         kRegistration},
        {CMD_CLEARSTAGING, "CLEARSTAGING", nullptr, &C::validateParametersClearStagingCommand,
         &F::buildClearStaging, kEveryStep},
        {CMD_ACTIVATE, "ACTIVATE", nullptr, &C::validateParametersActivateCommand, &F::buildActivate, kEveryStep},
        {CMD_STOP, "STOP", nullptr, &C::validateParametersStopCommand, &F::buildStop, kEveryStep},
        {CMD_START, "START", nullptr, &C::validateParametersStartCommand, &F::buildStart, kEveryStep},
        {CMD_VERSION, "VERSION", nullptr, &C::validateParametersVersionCommand, &F::buildVersion, 0},
        // Deploy-finish is what recovers an interrupted initialisation.
        {CMD_DEPLOYFINISH, "DEPLOYFINISH", nullptr, &C::validateParametersInstallFinishCommand,
         &F::buildDeployFinish, GUARD_CLOSES_SESSION},
        {CMD_VERIFY, "VERIFY", nullptr, &C::validateParametersVerifyCommand, &F::buildVerify, kEveryStep},
        {CMD_RECOVER, nullptr, nullptr, nullptr, &F::buildRecover, kEveryStep},
        {CMD_ISSELFUPDATE, "ISSELFUPDATE", nullptr, &C::validateParametersIsSelfUpdateCommand,
         &F::buildIsSelfUpdate, kEveryStep},
        {CMD_CONFIGURE, "CONFIGURE", nullptr, &C::validateParametersConfigureCommand, &F::buildConfigure,
         kEveryStep},
        {CMD_SCHEDULE, nullptr, nullptr, nullptr, &F::buildSchedule, kEveryStep},
        {CMD_IMPORTKEYS, "IMPORTKEYS", nullptr, &C::validateParametersImportKeysCommand, &F::buildImportKeys,
         kEveryStep},
        {CMD_IMPORTCONFIGFROMFENNIC, "IMPORTCONFIGFROMFENNIC", nullptr,
         &C::validateParametersImportConfigFromFennicCommand, &F::buildImportConfigFromFennic, kEveryStep},
        {CMD_QUEUED_UPDATE, nullptr, nullptr, &C::validateParametersVantorQueuedUpdateCommand, &F::buildQueuedUpdate,
         kEveryStep},
        {CMD_CLEARVANTORCREDS, "CLEARVANTORCREDS", nullptr, &C::validateParametersClearVantorCredsCommand,
         &F::buildClearVantorCreds, 0},
    };
    // lastId() takes the last row for the highest id, which is right only while this holds: a new
    // row goes in at its id's place, not at the end.
    static_assert(idsAscend(kRows), "one row per command id, in ascending order");
    static_assert(keywordsUpperCaseAndUnique(kRows), "keywords are upper case and name one command each");
    return {kRows, std::size(kRows)};
}

// Searches by value, not by position: ids may have gaps, as at 24, so an id cannot serve as an
// index.
const CommandEntry* CommandTable::find(int id)
{
    const Rows table = rows();
    for (std::size_t i = 0; i < table.size; ++i)
        if (table.begin[i].id == id)
            return &table.begin[i];
    return nullptr;
}

int CommandTable::lastId()
{
    // The ids ascend (checked where the table is compiled).
    const Rows table = rows();
    return table.begin[table.size - 1].id;
}

QHash<QString, int> CommandTable::keywords()
{
    QHash<QString, int> out;
    const Rows table = rows();
    // HELP adds two entries with the same id, and a row without names adds none. insert would
    // replace an equal key, which the uniqueness check rules out.
    for (std::size_t i = 0; i < table.size; ++i)
        for (const char* name : {table.begin[i].keyword, table.begin[i].alias})
            if (name)
                out.insert(QString::fromLatin1(name), table.begin[i].id);
    return out;
}

bool CommandTable::has(int id, RunGuard guard)
{
    const CommandEntry* row = find(id);
    // A row with no bits differs from a missing row: HELP answers false to each guard, while id 24
    // answers true for the recovery, the update mode and the close, but false for
    // GUARD_UPDATE_REQUEST, which kEveryStep lacks.
    return ((row ? row->guards : kEveryStep) & guard) != 0;
}
