// The deploy-finish command records the installation of the program's own
// package, which happened outside the program between two instances.
//
//   road               inventory                     SelfUpdateStatus  IsSelfUpdate  package file
//   return code 1      own record "Success", PUT     "Completed"       false         deleted
//   other code         own record "Failed", PUT      "Completed"       false         deleted
//   unreadable         unchanged                     "Completed"       false         deleted
//   update mode 85     unchanged                     "Completed"       unchanged     deleted
//
// The self-update is marked completed on every road, so that no later
// deploy-finish runs it a second time.
#include "CInstallFinishCommandExecutor.h"

#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"
#include "OwnPackage.h"
#include "ReportTree.h"
#include "RetCode.h"

#include <stdexcept>

namespace {

const QString kInventoryMember = QStringLiteral("ComponentInventory");

} // namespace

bool CInstallFinishCommandExecutor::readInventory(CZorbToolsSystemInventoryNS& inventory)
{
    // An inventory the controller does not give raises from the namespace
    // interface; the self-update is still marked completed below, so that no
    // later deploy-finish runs it again.
    try {
        return m_namespaces.getZorbToolsSystemInventoryNS(inventory) == RC_OK;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void CInstallFinishCommandExecutor::finalizeSelfUpdate()
{
    const bool queued = m_namespaces.checkUpdateMode() == RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS;
    if (queued) {
        // The queued road clears the flag itself when it completes.
        KAVO_LOG(CLogger::INFO, QStringLiteral("KAVO is in pendle mode, not setting self-update flag to false"));
    } else {
        CZorbToolsSystemInventoryNS inventory;
        if (!readInventory(inventory)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to read the System Inventory name space"));
        } else {
            if (ownPackageInstalled(m_returnCode)) {
                m_namespaces.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
                m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"), QStringLiteral("Completed"));
                updateKavoStatus(inventory, true);
            } else {
                updateKavoStatus(inventory, false);
                KAVO_LOG(CLogger::INFO, QStringLiteral("KAVO installation failed"));
            }
            if (m_namespaces.setZorbToolsSystemInventoryNS(inventory) != RC_OK) {
                say(QStringLiteral("Failed to update deploy results"));
                KAVO_LOG(CLogger::ERROR,
                         QStringLiteral("Failed to update the KAVO deployment result in System Inventory namespace"));
            }
        }
    }

    m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"), QStringLiteral("Completed"));
    if (!queued)
        m_namespaces.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
    const QString name = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"));
    const QString stagingDirectory = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    // Only a bare name inside a staging directory the rule accepts, never
    // through a link: the name and the folder come from the controller and
    // root deletes.
    QString why;
    if (!removeOwnPackage(stagingDirectory, name, why))
        KAVO_LOG(CLogger::ERROR, why + QStringLiteral("; nothing is deleted"));
}

void CInstallFinishCommandExecutor::updateKavoStatus(CZorbToolsSystemInventoryNS& inventory, bool installed)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Updating the KAVO component's record in the System Inventory (%1)")
                                .arg(installed ? QStringLiteral("installed") : QStringLiteral("not installed")));
    bool ok = false;
    const HIntentList records = inventory.ghl(kInventoryMember, ok);
    if (records.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Component inventory is empty"));
        return;
    }
    const QString name = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"));
    if (name.isEmpty())
        KAVO_LOG(CLogger::ERROR, QStringLiteral("KavoCompName is empty; no component is taken for KAVO's own"));
    const HIntentList updated = withOwnRecordsUpdated(records, name, installed);
    // Stored whatever kind the member held before.
    ReportTree::put(inventory, kInventoryMember, updated);
}
