// The engine adapter's version check, the controller's security rule, the
// TPM rule and the engine's switches per pass.
#include "CZorbMirelAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "MirelVersion.h"

#include <QFileInfo>

RetCode CZorbMirelAdapter::checkZorbMirelVersion()
{
    QByteArray output;
    if (!CGlobal::runProcess(x64Folder(), engineProgram(), {ZORBMIREL_VERSION}, output, kVersionTimeoutMs))
        return debranded ? RC_MIREL_EXECUTION_ERROR : RC_ZORB_MIREL_EXECUTION_ERROR;
    const QString version = MirelVersion::versionText(output);
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL version : %1").arg(version));
    QString majorMinor;
    const bool accepted = MirelVersion::accepted(version, majorMinor);
    engineVersion += majorMinor;
    if (!accepted)
        return RC_ZORB_MIREL_VERSION_MISMATCH;
    // Reached only with an accepted version, so the controller's security status is not asked for
    // when the engine is refused anyway.
    if (CGlobal::g_isVrel10orHigher && !checkZorbMirelVersionForHighSecurityMode())
        return RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE;
    return RC_OK;
}

bool CZorbMirelAdapter::checkZorbMirelVersionForHighSecurityMode()
{
    QString state;
    // A status that cannot be read passes just as "Production" does: only a status that was read
    // and differs from it demands 8.1.
    if (restAdapter.getSecurityStatus(state) != RC_OK
        || state.compare(QLatin1String("Production"), Qt::CaseInsensitive) == 0)
        return true;
    return engineVersionNumber() >= 8.1;
}

void CZorbMirelAdapter::updateTPMFlag(QStringList& arguments, QString& inputText)
{
    if (restAdapter.tpmCheck() != RC_OK)
        return;
    KAVO_LOG(CLogger::INFO, QStringLiteral("TPMModule is Enabled and Present, hence passing tpmbypass flag"));
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL version %1 ").arg(engineVersion));
    // The texts are compared exactly: 7.4 and 7.5 each take their own switch, while others, such
    // as 7.6 or 8.0, get a line in inputText. That text changes in memory only, so it has to be
    // written to the input file after this call.
    if (engineVersion == QLatin1String("7.4")) {
        arguments << ZORBMIREL_TPMBYPASS;
    } else if (engineVersion == QLatin1String("7.5")) {
        arguments << ZORBMIREL_IGNORETPM;
    } else {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Added TPMBYPASS=YES in the inputfile"));
        inputText += QStringLiteral("TPMBYPASS=YES\n");
    }
}

bool CZorbMirelAdapter::deployWantsTpmRule()
{
    const QString requestor = namespaceInterface.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor"));
    const bool bypass = namespaceInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("TpmByPassFlag"));
    // Either condition alone is enough.
    return bypass || requestor.compare(QLatin1String("ZorbHalyard"), Qt::CaseInsensitive) == 0;
}

void CZorbMirelAdapter::getCommandArgList(QStringList& arguments, QString inputFilePath, QString pass)
{
    // IgnoreWarnings is read for the Deploy pass alone; a pass of another name gets just the input
    // file below.
    if (pass == QLatin1String("Stage"))
        arguments << ZORBMIREL_OVERRIDE_DB;
    else if (pass == QLatin1String("Deploy")
             && namespaceInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("IgnoreWarnings")))
        arguments << ZORBMIREL_IGNORE_WARN;
    arguments << ZORBMIREL_INPUT_FILE_ENC << QFileInfo(inputFilePath).absoluteFilePath();
}
