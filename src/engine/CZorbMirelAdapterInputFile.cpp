// The engine's input file: the options of a pass as KEY=VALUE lines,
// encrypted under a key of its own that reaches the engine only on its
// standard input.
//
// The text may hold the controller login; it is logged only up to the login
// block, and neither it nor the key is written anywhere but into the
// encrypted file and the engine's standard input.
#include "CZorbMirelAdapter.h"

#include "CCryptoInterfaceLinux.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "StagedKeyFile.h"

namespace {

// AES-128: the engine reads this form only.
constexpr int kEngineKeyBytes = 16;

bool option(const HSharedPtr& options, const char* member)
{
    bool ok = false;
    return options && options->gb(QLatin1String(member), ok);
}

// The installation option lines, each after a line end.
QString optionLines(const HSharedPtr& options, bool verifyPass)
{
    const bool softwareOnly = option(options, "SoftwareOnly");
    const bool firmwareOnly = option(options, "FirmwareOnly");
    QString lines;
    if (softwareOnly && firmwareOnly && !verifyPass)
        lines += QStringLiteral("\n") + ZORBMIREL_FORCE_ALL;
    else if (softwareOnly && !firmwareOnly)
        lines += QStringLiteral("\nSOFTWAREONLY=YES");
    else if (firmwareOnly && !softwareOnly)
        lines += QStringLiteral("\nROMONLY=YES");
    if (verifyPass)
        return lines;
    if (option(options, "Rewrite"))
        lines += QStringLiteral("\n") + ZORBMIREL_REWRITE;
    if (option(options, "Downgrade"))
        lines += QStringLiteral("\n") + ZORBMIREL_DOWNGRADE;
    return lines;
}

} // namespace

QString CZorbMirelAdapter::prepareInputFileContents(QString pass)
{
    KAVO_LOG(CLogger::INFO, traceText("prepareInputFileContents"));
    QString text;
    if (debranded) {
        QString temp;
        CGlobal::getTempDir(temp);
        QString folder = CGlobal::g_tmpDir.canonicalPath();
        KAVO_LOG(CLogger::INFO, QStringLiteral("Path for mirel debug log directory: %1").arg(folder));
        if (folder.isEmpty()) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("TEMP path is empty passing %1 as debuglogdir").arg(engineDirectory));
            folder = engineDirectory;
        }
        text += QStringLiteral("DEBUGLOGDIR=") + folder + QStringLiteral("\n");
    }
    text += ZORBMIREL_SILENT + QStringLiteral("\n") + ZORBMIREL_USE_LOC + sourcePath;
    const bool directDeploy = namespaceInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy"));
    const bool deployPass = pass == QLatin1String("Deploy");
    if (!deployPass)
        text += QStringLiteral("\nDRYRUN=YES\n") + ZORBMIREL_COMBINED_REP
            + QStringLiteral("\nONFAILEDDEPENDENCY=OMITCOMPONENT\nREPORTDIR=") + engineDirectory;
    else if (directDeploy)
        text += QStringLiteral("\nONFAILEDDEPENDENCY=OMITCOMPONENT");
    text += optionLines(namespaceInterface.getHIntent(ZORBTOOLS_SETTINGS_NS, QStringLiteral("InstallationOptions")),
                        pass == QLatin1String("Verify"));
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL input file content is %1").arg(text));
    if (engineVersionNumber() < 8.1)
        return text;
    QString user, password;
    restAdapter.getVantorCredentials(user, password);
    if (user.isEmpty() || password.isEmpty())
        return text;
    const QString eol = QStringLiteral("\n");
    text += eol + eol + MIREL_INPUTFILE_SECTION_TARGETS + eol + MIREL_INPUTFILE_HOST + eol
        + MIREL_INPUTFILE_USECURRENTCREDENTIAL + eol + MIREL_INPUTFILE_OPTION_VANTOR_USERNAME + QStringLiteral("=")
        + user + eol + MIREL_INPUTFILE_OPTION_VANTOR_PASSWORD + QStringLiteral("=") + password + eol
        + MIREL_INPUTFILE_SECTION_END;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Additional information required by MIREL to run in Vantor High Security Mode is added"));
    return text;
}

// The key is exported before the file is put in place, so that a failure
// at any step leaves the old file and no key: the engine must never be
// started on a file its key does not open.
int CZorbMirelAdapter::createEncryptedInputFile(QString plainText, QString filePath, QString& key)
{
    key.clear();
    CCryptoInterfaceLinux crypto(kEngineKeyBytes);
    int result = crypto.generateKey(CCryptoInterface::SESSION_KEY);
    if (result != RC_OK)
        return result;
    QString cipher;
    result = crypto.encrypt(plainText, cipher);
    if (result != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to encrypt MIREL input file"));
        return result;
    }
    StagedKeyFile file(filePath);
    if (!file.stage(cipher.toLatin1())) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to create the encrypted MIREL input file"));
        return RC_FAILURE;
    }
    QString exported;
    result = crypto.exportKey(CCryptoInterface::SESSION_KEY, exported, false);
    if (result != RC_OK || exported.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to export the key used to encrypt MIREL input file"));
        return result != RC_OK ? result : int(RC_FAILURE);
    }
    if (!file.commit()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to create the encrypted MIREL input file"));
        return RC_FAILURE;
    }
    key = exported;
    return RC_OK;
}
