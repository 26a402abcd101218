// The namespace interface's access to one member: strict and lenient reads,
// writes that store the value in the cache and send it (and take it back
// when the send fails), and the few reads built on them.
#include "CToviInterface.h"

#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <optional>
#include <stdexcept>

namespace {

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

std::runtime_error typeMismatch(const QString& member)
{
    return failure(QStringLiteral("Type mismatch when reading field %1 from Vantor").arg(member));
}

// Puts the value a member held before a write back (`before` empty: it was
// absent), so that the cache never holds what the controller did not take.
void restoreMember(CHIntent& document, const QString& member, const std::optional<QVariant>& before)
{
    if (!before) {
        document.removeMember(member);
        return;
    }
    if (!document.hasMember(member))
        document.addFreshMember(member, before->userType());
    if (QVariant* held = document.pr_findMember(member))
        *held = *before;
}

// A copy of a cached child that shares nothing with the cache, not even its
// holder link.
HSharedPtr detached(const HSharedPtr& child)
{
    HSharedPtr copy(child->clone());
    copy->setParent(nullptr);
    return copy;
}

} // namespace

const CHIntent* CToviInterface::loaded(const QString& ns)
{
    const Namespace which = namespaceOf(ns);
    return load(which) == RC_OK ? &selectNSObject(which) : nullptr;
}

void CToviInterface::verifyType(const CHIntent& document, const QString& member, int kind)
{
    if (member.isEmpty())
        throw failure(QStringLiteral("Field %1 is missing while reading from Vantor").arg(member));
    if (document.type(member) != kind)
        throw typeMismatch(member);
}

// Reads the cached document in place: a strict read copies nothing but the
// value. A member of the right kind whose value the reader cannot hold (an
// integer beyond int) is no value of the reader's type either: it is never
// cut to one.
template <class T>
T CToviInterface::strictRead(const QString& ns, const QString& member, int kind,
                             T (CHIntent::*read)(const QString&, bool&) const)
{
    Lock lock(m_mutex);
    const CHIntent* document = loaded(ns);
    if (!document)
        return T();
    verifyType(*document, member, kind);
    bool ok = false;
    const T value = (document->*read)(member, ok);
    if (!ok)
        throw typeMismatch(member);
    return value;
}

bool CToviInterface::getBool(const QString& ns, const QString& member)
{
    return strictRead<bool>(ns, member, QMetaType::Bool, &CHIntent::gb);
}

int CToviInterface::getInteger(const QString& ns, const QString& member)
{
    return strictRead<int>(ns, member, QMetaType::LongLong, &CHIntent::gi);
}

double CToviInterface::getNumber(const QString& ns, const QString& member)
{
    return strictRead<double>(ns, member, QMetaType::Double, &CHIntent::gd);
}

QString CToviInterface::getString(const QString& ns, const QString& member)
{
    return strictRead<QString>(ns, member, QMetaType::QString, &CHIntent::gs);
}

QStringList CToviInterface::getStringList(const QString& ns, const QString& member)
{
    Lock lock(m_mutex);
    const CHIntent* document = loaded(ns);
    bool ok = false;
    return document ? document->gsl(member, ok) : QStringList();
}

HSharedPtr CToviInterface::getHIntent(const QString& ns, const QString& member)
{
    Lock lock(m_mutex);
    const CHIntent* document = loaded(ns);
    bool ok = false;
    const HSharedPtr child = document ? document->gh(member, ok) : HSharedPtr();
    return ok ? detached(child) : HSharedPtr();
}

HIntentList CToviInterface::getHIntentList(const QString& ns, const QString& member)
{
    Lock lock(m_mutex);
    const CHIntent* document = loaded(ns);
    bool ok = false;
    HIntentList copies;
    for (const HSharedPtr& child : document ? document->ghl(member, ok) : HIntentList())
        copies.append(detached(child));
    return copies;
}

bool CToviInterface::hasMember(const QString& ns, const QString& member)
{
    Lock lock(m_mutex);
    const CHIntent* document = loaded(ns);
    return document && document->hasMember(member);
}

// A write is skipped only when `read` is given and the cache holds the member
// with the same kind and an equal value, so no new value is ever taken for an
// old one (an absent member does not read as false or ""). A member held as
// another kind is replaced, so the value sent is the new one.
template <class T>
int CToviInterface::writeMember(const QString& ns, const QString& member, const T& value, int kind, MemberType type,
                                T (CHIntent::*read)(const QString&, bool&) const)
{
    Lock lock(m_mutex);
    const Namespace which = namespaceOf(ns);
    const int loadResult = load(which);
    if (loadResult != RC_OK)
        return loadResult;
    CHIntent* document = writableDocument(which);
    if (!document)
        return loadResult;
    bool ok = false;
    if (read && document->type(member) == kind && (document->*read)(member, ok) == value)
        return RC_OK;
    const QVariant* held = document->pr_findMember(member);
    const std::optional<QVariant> before = held ? std::optional<QVariant>(*held) : std::nullopt;
    if (document->type(member) != kind)
        document->removeMember(member);
    if (!document->amm(member, value)) {
        restoreMember(*document, member, before);
        KAVO_LOG(CLogger::WARN, QStringLiteral("Unable to store %1 in %2 name space: nothing is sent").arg(member, ns));
        return RC_FAILURE;
    }
    const int sent = sendMember(which, member, type);
    if (sent != RC_OK)
        restoreMember(*document, member, before);
    return sent;
}

int CToviInterface::sendMember(Namespace ns, const QString& member, MemberType type)
{
    switch (ns) {
    case Namespace::Tool:
        return m_adapter.patchZorbToolsNS(m_tool, member, type);
    case Namespace::Settings:
        return m_adapter.patchZorbToolsSettingsNS(m_settings, member, type);
    case Namespace::ServerSettings:
        return m_adapter.patchOperatingSystemSettingsNS(m_serverSettings, member, type);
    case Namespace::TaskSettings:
        return m_adapter.patchTaskSettingsNS(m_taskSettings, member, type);
    case Namespace::SystemInventory:
        return m_adapter.putZorbToolsSystemInventoryNS(m_systemInventory);
    case Namespace::HalyardTaskSettings:
        return m_adapter.patchHalyardTaskSettingsNS(m_halyardTaskSettings);
    case Namespace::TaskQueue:
    case Namespace::None:
        break;
    }
    return RC_OK;
}

int CToviInterface::setBool(const QString& ns, const QString& member, bool value)
{
    return writeMember<bool>(ns, member, value, QMetaType::Bool, MemberType::Bool, &CHIntent::gb);
}

int CToviInterface::setInteger(const QString& ns, const QString& member, int value)
{
    // Compared with the whole stored value: a cached 2^32 + 5 is no 5.
    return writeMember<long long>(ns, member, value, QMetaType::LongLong, MemberType::Int, &CHIntent::gll);
}

int CToviInterface::setNumber(const QString& ns, const QString& member, double value)
{
    return writeMember<double>(ns, member, value, QMetaType::Double, MemberType::Double, &CHIntent::gd);
}

int CToviInterface::setString(const QString& ns, const QString& member, const QString& value)
{
    return writeMember<QString>(ns, member, value, QMetaType::QString, MemberType::String, &CHIntent::gs);
}

int CToviInterface::setHIntent(const QString& ns, const QString& member, const HSharedPtr& child)
{
    return writeMember<HSharedPtr>(ns, member, child, CHIntent::m_hsharedptr_id, MemberType::Child, nullptr);
}

int CToviInterface::setHIntentList(const QString& ns, const QString& member, const HIntentList& list)
{
    return writeMember<HIntentList>(ns, member, list, CHIntent::m_hintentlist_id, MemberType::ChildList, nullptr);
}

QString CToviInterface::getZorbKavoProviderType()
{
    Lock lock(m_mutex);
    initialize(ZORBTOOLS_NS);
    bool ok = false;
    const QString type = m_tool.gs(m_adapter.isVrel10OrHigher() ? ODATA_TYPE : TYPE_TAG, ok);
    return ok ? type : QString();
}

QStringList CToviInterface::getAddMsgIDStrList(HIntentList records)
{
    QStringList ids;
    for (const HSharedPtr& record : records) {
        bool ok = false;
        const QString id = record ? record->gs(QStringLiteral("MessageID"), ok) : QString();
        if (ok && !id.isEmpty())
            ids.append(id);
    }
    return ids;
}
