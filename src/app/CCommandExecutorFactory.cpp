#include "CCommandExecutorFactory.h"

#include "CClearVantorCredsCommandExecutor.h"
#include "CDeregisterCommandExecutor.h"
#include "CHelpCommandExecutor.h"
#include "CImportKeysCommandExecutor.h"
#include "CSecurityUtilityLinux.h"
#include "CRegisterCommandExecutor.h"
#include "CStartCommandExecutor.h"
#include "CStopCommandExecutor.h"
#include "CVersionCommandExecutor.h"
#include "CZorbToolsLinuxServiceManager.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

// The first record's "parameter_name" equals the option, ignoring case.
bool firstRecordIs(const HIntentList& parameters, const QString& option)
{
    if (parameters.isEmpty() || !parameters.first())
        return false;
    bool ok = false;
    const QString name = parameters.first()->gs("parameter_name", ok);
    return ok && name.compare(option, Qt::CaseInsensitive) == 0;
}

[[noreturn]] void unsupported()
{
    throw std::runtime_error("Failed to initialize command execution object; unsupported command");
}

} // namespace

CCommandExecutorFactory::CCommandExecutorFactory(CToviAdapter& toviAdapter, CToviInterface& toviInterface,
                                                 bool autoMode, bool offlineEnvironment, bool quiet, bool pendleMode)
    : m_toviAdapter(toviAdapter),
      m_toviInterface(toviInterface),
      m_autoMode(autoMode),
      m_offlineEnvironment(offlineEnvironment),
      m_quiet(quiet),
      m_pendleMode(pendleMode)
{
}

QSharedPointer<CZorbToolsServiceManager> CCommandExecutorFactory::createServiceManager() const
{
    return QSharedPointer<CZorbToolsLinuxServiceManager>::create(m_toviInterface);
}

QSharedPointer<CCommandExecutor>
CCommandExecutorFactory::createStart(const QSharedPointer<CZorbToolsServiceManager>& manager) const
{
    return QSharedPointer<CStartCommandExecutor>::create(m_autoMode, m_quiet, manager, m_toviAdapter, m_toviInterface,
                                                         m_pendleMode);
}

QSharedPointer<CCommandExecutor>
CCommandExecutorFactory::createStop(const QSharedPointer<CZorbToolsServiceManager>& manager) const
{
    return QSharedPointer<CStopCommandExecutor>::create(m_autoMode, m_quiet, manager, m_toviAdapter, m_toviInterface);
}

bool CCommandExecutorFactory::create(int commandId, HIntentList parameters, QSharedPointer<CCommandExecutor>& out)
{
    switch (commandId) {
    case 1:
        out = QSharedPointer<CHelpCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface);
        return true;
    case 9: {
        const auto manager = createServiceManager();
        out = QSharedPointer<CRegisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStart(manager),
                                                               QCoreApplication::applicationFilePath(), m_toviAdapter,
                                                               m_toviInterface, false, false);
        return true;
    }
    case 10: {
        const auto manager = createServiceManager();
        out = QSharedPointer<CDeregisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStop(manager),
                                                                 m_toviAdapter, m_toviInterface, true);
        return true;
    }
    case 13:
        out = createStop(createServiceManager());
        return true;
    case 14:
        out = createStart(createServiceManager());
        return true;
    case 15:
        out = QSharedPointer<CVersionCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                              firstRecordIs(parameters, "short"));
        return true;
    case 22:
        // A verifier of its own, held as the import needs it.
        out = QSharedPointer<CImportKeysCommandExecutor>::create(
            m_autoMode, m_quiet, m_toviInterface, QSharedPointer<CSecurityUtilityLinux>::create(), parameters);
        return true;
    case 26:
        out = QSharedPointer<CClearVantorCredsCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                                       m_toviAdapter);
        return true;
    default:
        unsupported();
    }
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::formExportConfigCommandExecutorObject(
    bool /*autoMode*/, bool /*backup*/, QString /*fileName*/, CToviInterface& /*toviInterface*/, bool /*fullForm*/)
{
    unsupported();
}
