// Writing the migrated records: each one converted to the running version's
// form and saved, with its children, as new rows of the target database by
// the store's own save, one transaction per top-level record, on the one
// connection of the transfer.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CLogger.h"
#include "CMigrationSequence.h"

bool CMigrationSequence::transferData()
{
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    for (const QSharedPointer<CHIntent>& record : m_records) {
        QSharedPointer<CHIntent> converted = copyToNewStructure(record, conn);
        if (converted.isNull() || (converted->resetActiveRecord(), converted->save_internal(conn, -1, QString())) == 0) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("ERROR :: to save data for %1").arg(record->getName()));
            return false;
        }
        KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully transfered and saved data for %1").arg(record->getName()));
    }
    return true;
}

QSharedPointer<CHIntent> CMigrationSequence::copyToNewStructure(QSharedPointer<CHIntent> old,
                                                                QSharedPointer<CDBConnection> conn)
{
    if (old.isNull())
        return QSharedPointer<CHIntent>();
    QSharedPointer<CHIntent> structure = getStructure(old->getName());
    if (structure.isNull()) {
        // A class with neither a structure nor a table in the target cannot
        // be written: the record converts to nothing and the transfer stops
        // before any folder is moved.
        structure = createTableStructure(old->getName(), conn);
        if (structure.isNull())
            return structure;
        structure->setName(old->getName());
        m_structures.insert(old->getName(), structure);
    }
    QSharedPointer<CHIntent> copy(structure->clone());
    copy->enableActiveRecord();
    bool ok = false;
    for (const QString& member : copy->getMemberList()) {
        const int t = copy->type(member);
        if (!old->hasMember(member) || old->type(member) != t)
            continue;
        if (t == m_hsharedptrId) {
            QSharedPointer<CHIntent> child = copyToNewStructure(old->gh(member, ok), conn);
            if (child.isNull())
                return child;
            copy->amm(member, child, true);
        } else if (t == m_hintentlistId) {
            HIntentList children;
            for (const QSharedPointer<CHIntent>& element : old->ghl(member, ok)) {
                QSharedPointer<CHIntent> child = copyToNewStructure(element, conn);
                if (child.isNull())
                    return child;
                children << child;
            }
            copy->amm(member, children, true);
        } else if (const QVariant* value = old->pr_findMember(member)) {
            *copy->pr_findMember(member) = *value;
        }
    }
    return copy;
}
