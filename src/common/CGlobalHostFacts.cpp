// Facts of the ESXi host and of the deployment engine's files, read fresh on
// every call, and the two text operations on bundle URIs. Host tools run with
// argument lists and their output comes through pipes: no shell line decides
// an answer here.
#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "HostToolOutput.h"
#include "MakerIds.h"


namespace {

// How long one host tool may take to answer, in asked milliseconds.
const int kHostToolTimeoutMs = 300000;

// The program name and arguments as one line, for the log.
QString commandText(const QString& program, const QStringList& arguments)
{
    return (QStringList{program} + arguments).join(QLatin1Char(' '));
}

// Runs a host tool; true when it ended in time with exit code 0.
bool runHostTool(const QString& program, const QStringList& arguments, QByteArray& output)
{
    QByteArray error;
    int exitCode = -1;
    return CGlobal::runProcess(QString(), program, arguments, output, error, exitCode,
                               kHostToolTimeoutMs)
           && exitCode == 0;
}

} // namespace

void CGlobal::isVrel10orHigher()
{
    g_isVrel10orHigher = false;
    QByteArray devices;
    if (!runHostTool(QStringLiteral("lspci"), {QStringLiteral("-p")}, devices))
        return;
    g_isVrel10orHigher = HostToolOutput::lspciShowsDevice(
        devices, QStringLiteral(KAVO_MAKER_PCI_VENDOR_ID), QStringLiteral(KAVO_MAKER_VREL10_CONTROLLER_ID),
        QStringLiteral(KAVO_MAKER_PCI_SUBSYSTEM_VENDOR_ID), QStringLiteral(KAVO_MAKER_VREL10_SUBSYSTEM_ID));
}

bool CGlobal::getOSDetails(QString& name, QString& version)
{
    name = QStringLiteral("VMware ESXi");
    QByteArray output;
    if (!runHostTool(QStringLiteral("vmware"), {QStringLiteral("-v")}, output))
        return false;
    return HostToolOutput::esxiVersion(output, version);
}

bool CGlobal::getLastBootTime(QDateTime& bootTime)
{
    const QString program = QStringLiteral("esxcli");
    const QStringList arguments = {QStringLiteral("system"), QStringLiteral("stats"),
                                   QStringLiteral("uptime"), QStringLiteral("get")};
    const QString command = commandText(program, arguments);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Executing the command %1").arg(command));
    QByteArray uptime;
    if (!runHostTool(program, arguments, uptime)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("system call failed to execute %1 command").arg(command));
        return false;
    }
    const int64_t milliseconds = HostToolOutput::uptimeMilliseconds(uptime);
    bootTime = QDateTime::currentDateTime().addMSecs(-milliseconds);
    return milliseconds >= 1000;
}

bool CGlobal::isVeskDriverAvailable()
{
    QByteArray output;
    return runHostTool(QStringLiteral("esxcli"),
                       {QStringLiteral("software"), QStringLiteral("vib"), QStringLiteral("get"),
                        QStringLiteral("-n"), QStringLiteral("vantor")},
                       output);
}

RetCode CGlobal::readMirelVersion(const QString& engineFolder, QStringList& versions)
{
    const QStringList files = QDir(engineFolder).entryList(
        {QStringLiteral("*mirel???_b*.txt")}, QDir::Files | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Staging directory: %1 and fileList is [%2]")
                                .arg(engineFolder, files.join(QStringLiteral("||"))));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Number of build files available are: %1 ").arg(files.size()));
    QStringList found;
    for (const QString& file : files) {
        const QStringList parts = file.split(QLatin1Char('_')).first().split(QStringLiteral("mirel"));
        if (parts.size() >= 2)
            found.append(parts.at(1));
    }
    versions = found;
    RetCode result = RC_MIREL_PREVIOUS_VERSION;
    for (const QString& version : found) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Version value is: %1 ").arg(version));
        if (version.toInt(nullptr, 10) > 799) {
            result = RC_MIREL_DEBRANDED_VERSION;
            break;
        }
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("RetCode from readMirelVersion is: %1 ").arg(result));
    return result;
}

QString CGlobal::extractFennicPathFromURI(const QString& uri)
{
    return uri.split(QLatin1Char('/')).last();
}

void CGlobal::maskUsernameAndPassword(QString& uri)
{
    // A login of any scheme, written in any case, or of no scheme at all, is
    // masked, and the scheme stays as it was written: a refused
    // "ftp://user:pass@..." is shown to the operator and must not carry its
    // password. A login is "user:password@": a ":" before the last "@".
    const int scheme = uri.indexOf(QLatin1String("://"));
    const int start = scheme >= 0 ? scheme + 3 : 0;
    const QString rest = uri.mid(start);
    // The credentials end at the last "@": a password may hold "/", "@" and
    // ":" unencoded, and none of it may show. A path that holds an "@" is
    // masked up to it as well.
    const int at = rest.lastIndexOf(QLatin1Char('@'));
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (at < 0 || colon < 0 || colon > at)
        return;
    // Nothing is logged here: the text may come from outside and is not yet
    // fit for a log line; the caller logs it once it is.
    uri = uri.left(start) + REPLACINGSTRING + rest.mid(at + 1);
}
