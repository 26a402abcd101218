#include "CZORBTOOLSApplication.h"

#include "CClockTimer.h"
#include "CCommandExecutorFactory.h"
#include "CCommandLineParser.h"
#include "CGlobal.h"
#include "CLogger.h"

#include <QFile>

#include <csignal>

#define LOG(type, message) \
    CLogger::postGlobal(CLogger::type, "src/zorbtoolsapplication", __LINE__, (message))

namespace {

// Made outside the program while the tool's initialisation with the
// controller is unfinished; the deploy-finish command deletes it.
const char* const kRecoveryFile = "/usr/local/kavo/kavo_recovery.dat";

void printAndLog(const QString& message)
{
    CGlobal::printOnConsole(message, true);
    LOG(INFO, message);
}

bool containsWord(const QStringList& list, const QString& word)
{
    return list.contains(word, Qt::CaseInsensitive);
}

} // namespace

std::atomic<bool> CZORBTOOLSApplication::killSignalReceived{false};

CZORBTOOLSApplication::CZORBTOOLSApplication(int& argc, char** argv, bool offlineEnvironment,
                                             bool vrel10OrHigher)
    : QCoreApplication(argc, argv),
      m_toviAdapter(QCoreApplication::applicationDirPath(), offlineEnvironment, vrel10OrHigher),
      m_toviInterface(m_toviAdapter, offlineEnvironment),
      m_offlineEnvironment(offlineEnvironment),
      m_vrel10OrHigher(vrel10OrHigher),
      m_argc(argc),
      m_argv(argv)
{
    CGlobal::g_kavoBinDir = QDir(QCoreApplication::applicationDirPath());
}

CZORBTOOLSApplication::~CZORBTOOLSApplication() = default;

bool CZORBTOOLSApplication::readOfflineEnvironment()
{
    bool isNumber = false;
    const int value = qEnvironmentVariable("QUELLAN").toInt(&isNumber, 10);
    return isNumber && value == 1;
}

void CZORBTOOLSApplication::killSignalHandler(int)
{
    killSignalReceived.store(true);
}

bool CZORBTOOLSApplication::registerSignalhandler()
{
    struct sigaction action = {};
    action.sa_handler = &CZORBTOOLSApplication::killSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking wait returns on the signal
    sigaction(SIGUSR1, &action, nullptr);
    return true;
}

void CZORBTOOLSApplication::waitForPollingInterval()
{
    // The configured polling interval is read from the tool's namespace once
    // the namespace interface is part of the program; every interval up to
    // 83 minutes gives the same single cycle as this limit of 0.
    waitForTimeElapsedOrKillSignal(0);
}

void CZORBTOOLSApplication::waitForTimeElapsedOrKillSignal(int limit)
{
    CClockTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(CClock::realMs(1000)));
        // The stop flag ends the sleep at once, so the service stops within
        // a second of SIGUSR1 rather than at the end of the cycle.
        CClock::sleepMsUnless(5000, killSignalReceived);
        if (clock.elapsed() >= limit || killSignalReceived.load())
            return;
    }
}

void CZORBTOOLSApplication::timeToWait(int ms)
{
    CClockTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(CClock::realMs(ms)));
        CClock::sleepMs(ms);
    } while (clock.elapsed() < ms);
}

void CZORBTOOLSApplication::getArgumentsOnLinux(QStringList& list) const
{
    list.clear();
    for (int i = 0; i < m_argc; ++i)
        list.append(m_argv[i] ? QString::fromLocal8Bit(m_argv[i]) : QString());
}

void CZORBTOOLSApplication::removeVantorCredentials(HIntentList& parameters)
{
    for (int i = parameters.size() - 1; i >= 0; --i) {
        bool ok = false;
        const QString name = parameters.at(i) ? parameters.at(i)->gs("parameter_name", ok) : QString();
        if (name.compare("VANTORUSERNAME", Qt::CaseInsensitive) == 0
            || name.compare("VANTORPASSWORD", Qt::CaseInsensitive) == 0)
            parameters.removeAt(i);
    }
}

int CZORBTOOLSApplication::executeOnDemandMode()
{
    LOG(INFO, "Executing OnDemand mode command");
    CCommandLineParser parser;

    QStringList arguments;
    getArgumentsOnLinux(arguments);
    arguments.removeFirst();
    if (containsWord(arguments, "--silent"))
        arguments.removeOne("--silent");
    if (containsWord(arguments, "-installer")) {
        arguments.removeAll("-installer");
        LOG(INFO, QString("Detected Installer parameter, truncating it to %1")
                      .arg(CCommand::maskedCommandText(arguments.join(' '))));
    }

    int result = 1;
    if (!parser.parseCommandLine(arguments.join(' '))) {
        printAndLog("Command or parameter(s) is invalid or out-of-range. Use kavo /help to get available "
                    "commands and syntax.");
    } else if (const QSharedPointer<CHIntent> command = parser.getCommandHIntent(); !command) {
        printAndLog("Command not supported");
    } else {
        bool ok = false;
        const int id = command->gi("command_index", ok);
        LOG(INFO, QString("Executing command %1").arg(id));
        if (!ok) {
            CGlobal::printOnConsole("Command not supported", true);
            LOG(INFO, "Failed to retrieve command index");
        } else {
            bool found = false;
            const HSharedPtr container = command->gh("parameters", found);
            HIntentList parameters = container ? container->ghl("parameter", found) : HIntentList();
            removeVantorCredentials(parameters);
            result = runCommand(id, arguments, parameters);
        }
    }
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
    return result;
}

int CZORBTOOLSApplication::runCommand(int commandId, const QStringList& arguments, const HIntentList& parameters)
{
    // Help, version, deploy-finish, the credential removal and the offline
    // requests pass while an interrupted initialisation awaits recovery; the
    // recovery itself is the service's (it is always running on the host).
    const bool offlineRequest =
        containsWord(arguments, "offlinehighsecurity") || containsWord(arguments, "serversettings");
    const bool guarded = commandId != 1 && commandId != 16 && commandId != 15 && commandId != 26 && !offlineRequest;
    if (guarded && QFile::exists(kRecoveryFile)) {
        printAndLog("KAVO initialization is in progress, please retry the command later.");
        return 1;
    }

    LOG(INFO, "Recover Successful");
    CCommandExecutorFactory factory(m_toviAdapter, m_toviInterface, false, m_offlineEnvironment, false, false);
    QSharedPointer<CCommandExecutor> executor;
    if (!factory.create(commandId, parameters, executor)) {
        LOG(INFO, QString("Object creation failed for command command %1").arg(commandId));
        return 1;
    }
    LOG(INFO, QString("Object creation successfull, executing the command %1").arg(commandId));
    return executor->execute();
}
