#include "CSetCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "GlobalConstants.h"

// The state of one run of execute.
struct CSetCommandExecutor::Run
{
    CZorbToolsNS tool;              // working copy of "ZORBKAVO"
    CZorbToolsSettingsNS settings;  // working copy of "Settings"
    bool toolChanged = false;       // a parameter was stored in `tool`
    bool settingsChanged = false;   // a parameter was stored in `settings`
    QString first;                  // messages of the settings parameters
    QString second;                 // messages of polling, mode, staging, retry count
    bool registerService = false;   // "ondemand" -> automatic
    bool deregisterService = false; // automatic -> "ondemand"
    QString previousMode;           // "Mode" before such a change ...
    bool previousAuto = false;      // ... and the process's auto flag
    bool stagingMoved = false;      // the staging folder moved ...
    QString previousStaging;        // ... away from this one
    bool pending = false;           // a new baseline restarts the request
    bool applyFailed = false;       // a value passed its checks but was not stored
    int result = RC_OK;
};

CSetCommandExecutor::CSetCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                         HIntentList parameterList, QSharedPointer<CCommandExecutor> registerService,
                                         QSharedPointer<CCommandExecutor> deregisterService,
                                         QSharedPointer<CCommandExecutor> settingsBackup, QString programFilePath,
                                         bool import)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_parameterList(std::move(parameterList)),
      m_registerService(std::move(registerService)),
      m_deregisterService(std::move(deregisterService)),
      m_settingsBackup(std::move(settingsBackup)),
      m_programFilePath(std::move(programFilePath)),
      m_import(import)
{
}

void CSetCommandExecutor::setParameterList(HIntentList parameters)
{
    m_parameterList.clear();
    m_parameterList = std::move(parameters);
}

int CSetCommandExecutor::execute()
{
    Run run;
    run.tool = toviInterface().getZorbToolsNS();
    run.settings = toviInterface().getZorbToolsSettingsNS();
    for (const QSharedPointer<CHIntent>& record : m_parameterList) {
        if (!record)
            continue;
        bool ok = false;
        const int id = record->gi("parameter_index", ok);
        if (!ok)
            continue;
        const QString value = record->gs("parameter_value", ok);
        if (id == 15 && value.compare("true", Qt::CaseInsensitive) == 0)
            m_selfUpdate = true;
        if (!ok)
            continue;
        if (!isCommandAllowed(id, value)) {
            run.result = RC_COMMAND_NOT_ALLOWED;
            continue;
        }
        if (!isArgumentsValueValid(id, value)) {
            printUserMessage(QString("Argument value provided is invalid %1").arg(id), true, true, Error, 0);
            run.result = RC_INVALID_ARGUMENT_VALUE;
            continue;
        }
        apply(id, value, run);
    }
    printUserMessage(run.first, false, true, Information, 0);
    printUserMessage(run.second, false, true, Information, 0);
    writeBack(run);
    if (run.result == RC_OK)
        m_settingsBackup->execute();
    return run.result;
}

void CSetCommandExecutor::apply(int id, const QString& value, Run& run)
{
    if (id == 10 && value.contains(REPLACINGSTRING))
        return;   // the stored URI, masked (isArgumentsValueValid): applied without a change
    CHIntent& tool = run.tool;
    bool toTool = true;
    bool stored = false;
    switch (id) {
    case 1: stored = setPollingInterval(value.toInt(nullptr, 10), tool, run.second); break;
    case 2: {
        // An unchanged mode is no failure; it only changes nothing.
        if (toviInterface().getString(ZORBTOOLS_NS, "Mode").compare(value, Qt::CaseInsensitive) == 0) {
            setMode(value, tool, run.second, run.registerService, run.deregisterService);
            return;
        }
        run.previousMode = toviInterface().getString(ZORBTOOLS_NS, "Mode");
        run.previousAuto = CGlobal::isAuto;
        stored = setMode(value, tool, run.second, run.registerService, run.deregisterService);
        break;
    }
    case 3: {
        bool ok = false;
        const QString previous = tool.gs("StagingDirectory", ok);
        if (!ok)
            return;
        stored = setStagingDirectory(previous, value, tool, run.second, run.stagingMoved);
        if (run.stagingMoved && run.previousStaging.isEmpty())
            run.previousStaging = previous;
        break;
    }
    case 14: stored = setOperationRequestor(value, tool); break;
    case 15: stored = setIsSelfUpdate(value, tool); break;
    case 16: stored = setSelfUpdateStatus(value, tool); break;
    case 17: stored = setKavoCompName(value, tool); break;
    case 18: stored = setZORBMIRELPID(value, tool); break;
    case 22: stored = setAutoVerify(value, tool); break;
    case 25:
    case 26:
        return;   // the controller login, taken by the command-line run
    default:
        toTool = false;
        stored = applyToSettings(id, value, run);
    }
    if (!stored) {
        run.applyFailed = true;
        run.result = RC_FAILURE;
    } else if (toTool) {
        run.toolChanged = true;
    } else {
        run.settingsChanged = true;
    }
}

bool CSetCommandExecutor::applyToSettings(int id, const QString& value, Run& run)
{
    CHIntent& settings = run.settings;
    switch (id) {
    case 4: return setInstallationOptions(value, settings, run.first);
    case 5: return setIgnoreWarnings(value, settings, run.first);
    case 6: return setOptionalComponents(value, settings, run.first);
    case 7: return setRebootOptions(value, QString(), -1, settings, run.first);
    case 8: return setRebootOptions(QString(), value, -1, settings, run.first);
    case 9: return setRebootOptions(QString(), QString(), value.toInt(nullptr, 10), settings, run.first);
    case 10: return setUriBaseline(value, settings, run.first, run.pending, false);
    case 11: return setSaveLogs(value, settings, run.first);
    case 12: return setStageRetryCount(value.toInt(nullptr, 10), settings, run.second);
    case 13: return setTpmByPassFlag(value, settings, run.first);
    case 19: return setRequestStatus(value, settings);
    case 20: return setBaselineVersion(value, settings);
    case 21: return setInstallStageOccuredMode(value, settings);
    case 23: return setRebootAllowed(value, settings, run.first);
    case 24: {
        if (!setEnableVantorQueuedUpdates(value, settings, run.first))
            return false;
        if (!m_import && value.compare("true", Qt::CaseInsensitive) == 0) {
            // The queued updates replace the baseline: a baseline set earlier
            // in the same command restarts nothing.
            setUriBaseline("None", settings, run.first, run.pending, true);
        }
        return true;
    }
    case 27: return setDirectDeploy(value, settings);
    default: return false;
    }
}

void CSetCommandExecutor::followMode(Run& run)
{
    run.result = run.registerService ? m_registerService->execute() : m_deregisterService->execute();
    if (run.result == RC_OK)
        return;
    // The service did not follow: the Mode goes back to the state it has.
    CGlobal::isAuto = run.previousAuto;
    if (toviInterface().setString(ZORBTOOLS_NS, "Mode", run.previousMode) == RC_OK)
        KAVO_LOG(CLogger::INFO, QString("Mode set back to %1").arg(run.previousMode));
    else
        KAVO_LOG(CLogger::ERROR, QString("Failed to set Mode back to %1").arg(run.previousMode));
}

void CSetCommandExecutor::writeBack(Run& run)
{
    CToviInterface& tovi = toviInterface();
    bool settingsWritten = true;
    if (run.settingsChanged) {
        run.result = tovi.setZorbToolsSettingsNS(run.settings);
        settingsWritten = run.result == RC_OK;
        if (!settingsWritten) {
            printUserMessage("Failed to write into KAVO settings namespace", true, true, Error, 0);
        } else if (run.pending) {
            if (writeRequestStatus(tovi, "Pending") == RC_OK)
                KAVO_LOG(CLogger::INFO, "Install state set to pending");
            else
                KAVO_LOG(CLogger::ERROR, "Failed to set deploy state to pending");
        }
    }
    if (settingsWritten && run.toolChanged) {
        run.result = tovi.setZorbToolsNS(run.tool);
        if (run.result != RC_OK) {
            printUserMessage("Failed to write into KAVO namespace", true, true, Error, 0);
        } else {
            if (run.stagingMoved)
                removePreviousStagingDirectory(run.previousStaging);
            if (run.registerService || run.deregisterService)
                followMode(run);
        }
    }
    // The request changes owner only together with its new baseline.
    if (run.pending && run.settingsChanged && settingsWritten) {
        if (tovi.setString(ZORBTOOLS_NS, "OperationRequestor", "OS Administrator") == RC_OK) {
            KAVO_LOG(CLogger::INFO, "Set operation requestor to OS Administrator");
            tovi.setBool(ZORBTOOLS_SETTINGS_NS, "DirectDeploy", false);
        } else {
            KAVO_LOG(CLogger::ERROR, "Unable to set operation requestor to OS Administrator");
        }
    }
    if (run.applyFailed && run.result == RC_OK)
        run.result = RC_FAILURE;
}
