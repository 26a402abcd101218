// Deep copies of records: a copy owns its own values and its own children, so
// changing the copy never changes the source.
#include "CHIntent.h"

// Copies a record together with its child records, and separately passes chosen members on to
// another record. The copy constructor, operator= and clone meet in copyHIntent, which clones
// non-null children; clone uses the copy constructor again, so the copy runs down the whole tree,
// and a cloned child then gets the new record as mp_parent. copyHIntent merges by member name and
// does not clear, so operator= has to call clearHIntent first. membersCopy takes another path: it
// hands values to the target's amm by type and makes no clones itself.
CHIntent::CHIntent(const CHIntent& source) : CHIntent(QString())
{
    copyHIntent(source);
}

CHIntent& CHIntent::operator=(const CHIntent& source)
{
    // Without this return, assigning a record to itself would clear its members before they are
    // read.
    if (this == &source)
        return *this;
    clearHIntent();
    copyHIntent(source);
    return *this;
}

CHIntent* CHIntent::clone() const
{
    return new CHIntent(*this);
}

void CHIntent::copyHIntent(const CHIntent& source)
{
    if (this == &source)
        return;
    // This first points at the source's parent; for a cloned child, the copyHIntent that called
    // clone then overwrites it with the new parent.
    mp_parent = source.mp_parent;
    m_name = source.m_name;
    m_activeRecord = source.m_activeRecord;
    m_primaryKeys = source.m_primaryKeys;
    if (m_members.isEmpty())
        m_members.reserve(source.m_members.size());
    for (const Member& m : source.m_members) {
        const int t = m.value.userType();
        QVariant value;
        if (t == m_hsharedptr_id) {
            const HSharedPtr child = m.value.value<HSharedPtr>();
            if (child) {
                HSharedPtr copy(child->clone());
                copy->mp_parent = this;
                value = QVariant::fromValue(copy);
            } else {
                // A null child is stored as it is, so the copy still has a member of this name and
                // type.
                value = m.value;
            }
        } else if (t == m_hintentlist_id) {
            const HIntentList& children = *static_cast<const HIntentList*>(m.value.constData());
            HIntentList copies;
            copies.reserve(children.size());
            for (const HSharedPtr& child : children) {
                // Null entries are dropped: a list of three with one null is copied as a list of
                // two.
                if (!child)
                    continue;
                HSharedPtr copy(child->clone());
                copy->mp_parent = this;
                copies.append(copy);
            }
            value = QVariant::fromValue(copies);
        } else {
            value = m.value;
        }
        // A member of the same name is replaced whatever its type.
        if (QVariant* stored = pr_findMember(m.name))
            *stored = std::move(value);
        else
            insertNew(m.name, std::move(value));
    }
}

bool CHIntent::membersCopy(const HSharedPtr& target, const QStringList& exclude) const
{
    if (!target)
        return false;
    const QStringList& defaults = defaultMemberNames();
    bool any = false;
    for (const Member& m : m_members) {
        if (defaults.contains(m.name) || m.name.contains(QLatin1String("__attr")) ||
            exclude.contains(m.name))
            continue;
        const int t = m.value.userType();
        // Stays false for a type outside this chain, such as QMetaType::Int, and the member is
        // then not passed on.
        bool set = false;
        if (t == QMetaType::Bool)
            set = target->amm(m.name, m.value.toBool());
        else if (t == QMetaType::LongLong)
            set = target->amm(m.name, m.value.toLongLong());
        else if (t == QMetaType::Double)
            set = target->amm(m.name, m.value.toDouble());
        else if (t == QMetaType::QString)
            set = target->amm(m.name, m.value.toString());
        else if (t == QMetaType::QStringList)
            set = target->amm(m.name, m.value.toStringList());
        else if (t == m_intlist_id)
            set = target->amm(m.name, m.value.value<IntList>());
        else if (t == m_doublelist_id)
            set = target->amm(m.name, m.value.value<DoubleList>());
        else if (t == m_boollist_id)
            set = target->amm(m.name, m.value.value<BoolList>());
        else if (t == m_hsharedptr_id)
            set = target->amm(m.name, m.value.value<HSharedPtr>(), true);
        else if (t == m_hintentlist_id)
            set = target->amm(m.name, m.value.value<HIntentList>(), true);
        // amm has already run here, so the short circuit skips no member; one success is enough
        // for a true result.
        any = any || set;
    }
    return any;
}

bool CHIntent::membersCopy(const HSharedPtr& source, const HSharedPtr& target, const QStringList& exclude)
{
    return source && source->membersCopy(target, exclude);
}
