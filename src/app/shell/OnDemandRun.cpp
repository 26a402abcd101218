// The on-demand run: one command of the command line, from the arguments to
// its RetCode. Which steps a command passes is its row of the command table
// (CommandTable.h): the login always; the recovery guard, then the provider's
// restore and migration, the sync and the update-mode gate; the session's
// close after the run. An offline request ("offlinehighsecurity",
// "serversettings") skips the recovery guard and the gate.
#include "CZORBTOOLSApplication.h"

#include "CCommandExecutorFactory.h"
#include "CCommandLineParser.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CommandTable.h"
#include "GlobalConstants.h"
#include "SecretBytes.h"

#include <QFile>

namespace {

// Made outside the program while the tool's initialisation with the
// controller is unfinished; the deploy-finish command deletes it.
const char* const kRecoveryFile = "/usr/local/kavo/kavo_recovery.dat";

// Width of the status table's frame.
constexpr int kTableWidth = 100;

void printAndLog(const QString& message)
{
    CGlobal::printOnConsole(message, true);
    KAVO_LOG(CLogger::INFO, message);
}

// Compares whole entries without regard to case: "SERVERSETTINGS" matches "serversettings", but an
// entry that merely contains the word does not.
bool containsWord(const QStringList& list, const QString& word)
{
    return list.contains(word, Qt::CaseInsensitive);
}

// One row of the status table: padded to the frame, closed by "|".
QString tableRow(const QString& name, const QString& value)
{
    // Padding to 99 characters plus the bar makes 100, the frame's width. A longer text is not
    // cut, so its bar lands further right.
    return QString("|          %1: %2").arg(name, value).leftJustified(kTableWidth - 1, ' ') + "|";
}

QString parameterName(const HSharedPtr& record, bool& ok)
{
    ok = false;
    // A null record gives an empty name with ok false, so the credential search matches it to
    // nothing and leaves it in place.
    return record ? record->gs("parameter_name", ok) : QString();
}

} // namespace

void CZORBTOOLSApplication::callDeleteSession()
{
    m_toviAdapter.deleteSession();
}

void CZORBTOOLSApplication::logOSDetailsAndVantorDetails()
{
    QString rows;
    int generation = 0, major = 0, minor = 0;
    if (m_toviAdapter.getVantorFirmwareVersion(generation, major, minor) == RC_OK) {
        // From the integer form: 2.30 stays 2.30 (a float prints 2.29999).
        rows += tableRow("VANTOR Type", QString("Vantor%1").arg(generation));
        // Two digits keep minor 3 and minor 30 apart: 2.03 and 2.30.
        rows += tableRow("Firmware Version", QString::asprintf("%d.%02d", major, minor));
    }
    QString name, version;
    if (CGlobal::getOSDetails(name, version)) {
        rows += tableRow("OS Name", name);
        rows += tableRow("OS Version", version);
    }
    // Either source may fail alone and the table is still logged with the other's rows; with
    // neither there is nothing to frame.
    if (rows.isEmpty())
        return;
    const QString frame(kTableWidth, '-');
    KAVO_LOG(CLogger::INFO, "OS and Vantor details:\n" + frame + "\n" + rows + frame, 7);
}

// Takes the login out of the parameter records, so the executor built from them later does not get
// it, and puts it on the adapter. The result steers the run: Refused stops it, NotStored lets the
// command run but makes it fail, Usable changes nothing.
CZORBTOOLSApplication::Login CZORBTOOLSApplication::handleVantorCredentials(int commandId,
                                                                           QSharedPointer<CHIntent> /*command*/,
                                                                           HIntentList& parameters)
{
    QString user, password;
    for (int i = 0; i < parameters.size();) {
        bool ok = false;
        const QString name = parameterName(parameters.at(i), ok);
        const bool isUser = name.compare("VANTORUSERNAME", Qt::CaseInsensitive) == 0;
        if (!isUser && name.compare("VANTORPASSWORD", Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        const QString value = parameters.at(i)->gs("parameter_value", ok);
        if (ok)
            (isUser ? user : password) = value;
        // The next record moves into slot i, so i stays. With user name, X, password: slot 0 goes,
        // X is passed over at 0, the password goes at 1, and X alone is left.
        parameters.removeAt(i);
    }
    // A password without a user name is dropped, and the adapter is told to read its credentials
    // instead.
    if (user.isEmpty()) {
        kavo_security::wipe(password);
        m_toviAdapter.readVantorCredentials();
        return Login::Usable;
    }
    // Only the prompted password is trimmed; one from the command line is used as given.
    if (password.isEmpty())
        password = CGlobal::getPassword("Provide Vantor password for Vantor username: ").trimmed();
    // The channel cannot carry a longer login, and a cut one is a password
    // nobody typed: the run stops here, nothing used or stored.
    if (!CCommand::validateVantorLogin(SET_VANTORUSERNAME, user, false)
        || !CCommand::validateVantorLogin(SET_VANTORPASSWORD, password, false)) {
        kavo_security::wipe(password);
        return Login::Refused;
    }
    // A login given with any command serves that run; only SET goes on to store it, and the access
    // check below needs it in place first.
    m_toviAdapter.setVantorCredentials(user, password);
    Login login = Login::Usable;
    if (commandId == CMD_SET) {
        QString message;
        // Holds unless the system needs no credentials or the save returns RC_OK; both set it back
        // to Usable.
        login = Login::NotStored;
        if (!m_vrel10OrHigher) {
            message = "Credentials not required on this system.";
            login = Login::Usable;
        } else if (!m_toviAdapter.isVantorAccessible()) {
            message = "Vantor cannot be accessed with the username and password supplied.";
        } else if (m_toviAdapter.saveVantorCredentials(user, password) == RC_OK) {
            message = "Successfully saved Vantor credentials. Use the command kavo -clearvantorcreds to clear stored "
                      "Vantor credentials.";
            login = Login::Usable;
        } else {
            message = "Error while saving credentials to database.";
        }
        printAndLog(message);
    }
    kavo_security::wipe(password);
    return login;
}

// Passes at once without the recovery file. With it, a running service keeps the work and the
// command is refused; otherwise the recovery runs here, and only RC_OK lets the command go on.
bool CZORBTOOLSApplication::passesRecoveryGuard()
{
    if (!QFile::exists(kRecoveryFile))
        return true;
    // The service recovers the initialisation; on this host it always runs.
    if (CGlobal::isZorbKavoServiceRunning()) {
        printAndLog("KAVO initialization is in progress, please retry the command later.");
        return false;
    }
    return recoverInitialisation() == RC_OK;
}

// Returns whether to skip the command and sets queued, which the executor factory is later built
// with. On an empty queue STATUS syncs and runs with queued true, while STAGE is skipped with
// queued false and no sync.
bool CZORBTOOLSApplication::skipForUpdateMode(int updateMode, int commandId, bool& queued)
{
    queued = false;
    switch (updateMode) {
    case RC_VANTOR_QUEUED_UPDATE_EMPTY:
        if (CommandTable::has(commandId, GUARD_UPDATE_REQUEST)) {
            printAndLog("No action needed, firmware deployment request and Vantor task queue both are empty.");
            return true;
        }
        m_toviInterface.syncOStoZorbTools(true);
        queued = true;
        return false;
    case RC_VANTOR_QUEUED_MODE_NOT_IN_USE:
        if (CommandTable::has(commandId, GUARD_UPDATE_REQUEST)) {
            KAVO_LOG(CLogger::INFO, "A legacy update is initiated on a VMWare system. Skipping the request");
            CGlobal::printOnConsole("Firmware update request is not supported", true);
            return true;
        }
        m_toviInterface.syncOStoZorbTools(false);
        return false;
    case RC_VANTOR_QUEUED_UPDATE_PENDING:
    case RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED:
    case RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS: {
        m_toviInterface.syncOStoZorbTools(true);
        const QString requestor = m_toviInterface.getString(ZORBTOOLS_NS, "OperationRequestor");
        // An update in progress or waiting for a reboot is left as it is, whoever requested it;
        // the call is made only for a pending one requested by the OS administrator.
        if (updateMode == RC_VANTOR_QUEUED_UPDATE_PENDING
            && requestor.compare("OS Administrator", Qt::CaseInsensitive) == 0)
            m_toviInterface.clearNonPendleMode();
        queued = true;
        return false;
    }
    case RC_VANTOR_QUEUED_UPDATE_COMPLETED:
        m_toviInterface.syncOStoZorbTools(true);
        queued = true;
        return false;
    // Other codes let the command run with queued false and no sync.
    default:
        return false;
    }
}

int CZORBTOOLSApplication::executeOnDemandMode()
{
    KAVO_LOG(CLogger::INFO, "Executing OnDemand mode command");
    CCommandLineParser parser(m_toviInterface);

    QStringList arguments;
    getArgumentsOnLinux(arguments);
    arguments.removeFirst();
    if (containsWord(arguments, "--silent"))
        arguments.removeOne("--silent");
    if (containsWord(arguments, "-installer")) {
        arguments.removeAll("-installer");
        KAVO_LOG(CLogger::INFO, QString("Detected Installer parameter, truncating it to %1")
                                    .arg(CCommand::maskedCommandText(arguments.join(' '))));
    }

    // Stays the answer when parsing, the login or the recovery guard stops the run before the
    // gate.
    int result = RC_FAILURE;
    int id = 0;
    Login login = Login::Usable;
    bool queued = false;
    bool runExecutor = false;
    HIntentList parameters;
    const bool offlineRequest =
        containsWord(arguments, "offlinehighsecurity") || containsWord(arguments, "serversettings");
    if (!parser.parseCommandLine(arguments.join(' '))) {
        printAndLog("Command or parameter(s) is invalid or out-of-range. Use kavo /help to get available "
                    "commands and syntax.");
    } else if (const QSharedPointer<CHIntent> command = parser.getCommandHIntent(); !command) {
        printAndLog("Command not supported");
    } else {
        bool ok = false;
        id = command->gi("command_index", ok);
        KAVO_LOG(CLogger::INFO, QString("Executing command %1").arg(id));
        if (!ok) {
            CGlobal::printOnConsole("Command not supported", true);
            KAVO_LOG(CLogger::INFO, "Failed to retrieve command index");
        } else {
            bool found = false;
            const HSharedPtr container = command->gh("parameters", found);
            parameters = container ? container->ghl("parameter", found) : HIntentList();
            // Comes before the guard and the gate because the gate's restore works through the
            // adapter, which must have the login by then.
            login = handleVantorCredentials(id, command, parameters);
            const bool guarded = CommandTable::has(id, GUARD_RECOVERED_FIRST) && !offlineRequest;
            // The order of the tests matters: a refused login must not start a recovery, and an
            // unguarded command must not be held up by the recovery file.
            runExecutor = login != Login::Refused && (!guarded || passesRecoveryGuard());
            // REGISTER is guarded but not gated, HELP is neither, and an offline request loses
            // both whatever its row says.
            const bool gated = guarded && CommandTable::has(id, GUARD_UPDATE_MODE);
            if (runExecutor && gated) {
                // The restore goes first: a later read through the adapter can register a lost
                // provider again, and the restore would then find the page present and delete the
                // backup. Both results are ignored, since RC_FAILURE is also what they return when
                // there is nothing to do.
                restoreProvider(false, m_toviInterface, m_toviAdapter, m_offlineEnvironment);
                migrateProvider(false);
                m_toviInterface.syncFromTovi(true, true, true, true);
                logOSDetailsAndVantorDetails();
                const int mode = m_toviInterface.checkUpdateMode();
                KAVO_LOG(CLogger::INFO, QString("Mode of update is detected as %1.").arg(mode));
                const bool skip = skipForUpdateMode(mode, id, queued);
                // From here a skipped command returns this instead of RC_FAILURE; an executor that
                // runs overwrites it.
                result = RC_NO_ACTION_TAKEN;
                if (m_offlineEnvironment)
                    m_toviInterface.syncTaskSettingsFromHalyard();
                runExecutor = !skip;
            }
        }
    }

    if (runExecutor) {
        KAVO_LOG(CLogger::INFO, "Recover Successful");
        CCommandExecutorFactory factory(m_toviAdapter, m_toviInterface, false, m_offlineEnvironment, false, queued);
        QSharedPointer<CCommandExecutor> executor;
        if (!factory.create(id, parameters, executor)) {
            KAVO_LOG(CLogger::INFO, QString("Object creation failed for command command %1").arg(id));
        } else {
            KAVO_LOG(CLogger::INFO, QString("Object creation successfull, executing the command %1").arg(id));
            result = executor->execute();
        }
    }
    // The rest of a SET still applies, but a login it was to store and did
    // not fails the command: every later run would go without it.
    if (login == Login::NotStored)
        result = RC_FAILURE;
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
    // Reached after a refusal or a skip too, so the session is closed even if no executor ran.
    // After a failed parse id is still 0, and the close is decided for that id.
    if (CommandTable::has(id, GUARD_CLOSES_SESSION))
        callDeleteSession();
    return result;
}
