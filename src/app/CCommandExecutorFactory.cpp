#include "CCommandExecutorFactory.h"

#include "CHelpCommandExecutor.h"
#include "CImportKeysCommandExecutor.h"
#include "CSecurityUtilityLinux.h"
#include "CVersionCommandExecutor.h"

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

bool CCommandExecutorFactory::create(int commandId, HIntentList parameters, QSharedPointer<CCommandExecutor>& out)
{
    switch (commandId) {
    case 1:
        out = QSharedPointer<CHelpCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface);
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
    default:
        throw std::runtime_error("Failed to initialize command execution object; unsupported command");
    }
}
