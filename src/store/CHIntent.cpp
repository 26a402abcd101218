// The member model of CHIntent: lookup, getters, setters, appenders and the
// conversions of one member's type.
#include "CHIntent.h"
#include "StoreOptions.h"

#include "MemberTypes.h"
#include "WholeNumber.h"

#include <cmath>

namespace {

// Scalars that the scalar getters read: these types convert among one
// another, and a string list converts to a string.
bool isScalarType(int t)
{
    // Plain int is not in the list: whole numbers are stored as LongLong, and getintMember narrows
    // them on reading.
    return t == QMetaType::Bool || t == QMetaType::LongLong || t == QMetaType::Double ||
           t == QMetaType::QString;
}

// These ids are given out at run time, so they are compared one by one and cannot be switch
// labels. The string list is left out because it is Qt's own type and follows Qt's conversion
// rules.
bool isRecordType(int t)
{
    return t == CHIntent::m_hsharedptr_id || t == CHIntent::m_hintentlist_id ||
           t == CHIntent::m_intlist_id || t == CHIntent::m_doublelist_id ||
           t == CHIntent::m_boollist_id;
}

// Qt's variant rule for reading a stored value as `wanted`: the record's own
// list and child types never convert to scalars.
const QVariant* readable(const QVariant* v, int wanted)
{
    // Null passes through, so the getters can hand over the result of pr_findMember without a test
    // of their own.
    if (!v)
        return nullptr;
    const int t = v->userType();
    if (t == wanted)
        return v;
    if (isRecordType(t))
        return nullptr;
    // canConvert judges the two types and not the value: the text "abc" passes for LongLong and
    // then reads as 0 with ok true.
    return v->canConvert(wanted) ? v : nullptr;
}

} // namespace

// The order is relied on: addDefaultMembers sets the first two names to the number -1 and makes
// the rest texts. A new name has to go where its type fits.
const QStringList& CHIntent::defaultMemberNames()
{
    static const QStringList names{QStringLiteral("h_id"), QStringLiteral("attachable_id"),
                                   QStringLiteral("attachable_type"), QStringLiteral("created_at"),
                                   QStringLiteral("update_at")};
    return names;
}

// Kept apart from the default names, so removeDefaultMembers leaves this member in place.
const QString& CHIntent::skuNumberName()
{
    static const QString name = QStringLiteral("skunumber");
    return name;
}

CHIntent::CHIntent() : CHIntent(QStringLiteral("CHIntent")) {}

CHIntent::CHIntent(const QString& name) : m_name(name)
{
    // A record built during static initialisation, before the store's own
    // initialiser ran, still tells its member types apart.
    if (Q_UNLIKELY(m_hsharedptr_id == 0))
        registerMetaTypes();
}

CHIntent::~CHIntent() = default;

// The new record takes nothing over from this one, and the caller owns it.
CHIntent* CHIntent::instance() const
{
    return new CHIntent();
}

// ---- Lookup ----------------------------------------------------------------

int CHIntent::indexOf(const QString& name) const
{
    if (name.isEmpty() || m_members.isEmpty())
        return -1;
    // The index is either empty or holds every member, so a miss in it is final. Small records
    // have none and are scanned instead.
    if (!m_index.isEmpty())
        return m_index.value(name, -1);
    for (int i = 0; i < m_members.size(); ++i)
        if (m_members[i].name == name)
            return i;
    return -1;
}

// Leaves the index empty below kIndexFrom members, which sends indexOf back to its scan. Whoever
// shifts positions in m_members must call this, or lookups would return the wrong member.
void CHIntent::rebuildIndex()
{
    m_index.clear();
    if (m_members.size() < kIndexFrom)
        return;
    m_index.reserve(m_members.size());
    for (int i = 0; i < m_members.size(); ++i)
        m_index.insert(m_members[i].name, i);
}

// The name must not be present yet, which setValue checks first. A second entry of the same name
// would be hidden behind the first in a scan, but would take its place in the index.
void CHIntent::insertNew(const QString& name, QVariant&& value)
{
    // Most records get a handful of members: one allocation instead of a
    // few small growth steps.
    if (m_members.capacity() == 0)
        m_members.reserve(kFirstCapacity);
    m_members.append(Member{name, std::move(value)});
    // Members come one at a time, so testing for exactly kIndexFrom is enough to build the index
    // once; from then on each new member is added to it singly.
    if (!m_index.isEmpty())
        m_index.insert(name, m_members.size() - 1);
    else if (m_members.size() == kIndexFrom)
        rebuildIndex();
}

// The pointer goes into the member array itself: adding or removing any member can make it
// invalid, so it must not be kept across such a call.
QVariant* CHIntent::pr_findMember(const QString& name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_members[i].value;
}

const QVariant* CHIntent::pr_findMember(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_members[i].value;
}

// A missing member gives 0, which equals none of the usable types. append and addPrimaryKey rely
// on this to refuse unknown names without a separate lookup.
int CHIntent::type(const QString& name) const
{
    const QVariant* v = pr_findMember(name);
    return v ? v->userType() : 0;
}

// The names come in the order of insertion. A member whose type was changed has been removed and
// added again, so it stands last.
QStringList CHIntent::getMemberList() const
{
    QStringList names;
    names.reserve(m_members.size());
    for (const Member& m : m_members)
        names.append(m.name);
    return names;
}

bool CHIntent::removeMember(const QString& name)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    m_members.remove(i);
    // Removal moves the later members down: of a, b, c without a, the member b goes from position
    // 1 to 0. The positions in the index are then stale and are built anew.
    if (!m_index.isEmpty())
        rebuildIndex();
    return true;
}

void CHIntent::clearHIntent()
{
    // Under the tool's options the records of child lists are cleared too,
    // also where another holder still shares them; a single child is not.
    if (StoreOptions::current().clearChildLists) {
        for (const Member& m : qAsConst(m_members)) {
            if (m.value.userType() != m_hintentlist_id)
                continue;
            // Each child clears the records of its own lists in the same way, so the whole tree
            // below is reached. This must happen before m_members is cleared, which lets go of the
            // lists. The list setter and the appender take no null child, so none is tested for
            // here.
            for (const HSharedPtr& child : m.value.value<HIntentList>())
                child->clearHIntent();
        }
    }
    m_members.clear();
    m_index.clear();
    m_name.clear();
    mp_parent = nullptr;
}

// ---- Getters -----------------------------------------------------------------

bool CHIntent::getboolMember(const QString& name, bool& ok) const
{
    const QVariant* v = readable(pr_findMember(name), QMetaType::Bool);
    ok = v != nullptr;
    return ok ? v->toBool() : false;
}

long long CHIntent::getqlonglongMember(const QString& name, bool& ok) const
{
    const QVariant* v = readable(pr_findMember(name), QMetaType::LongLong);
    // The rounding below turns 2.5 into floor(3.0) = 3 and -2.5 into floor(-2.0) = -2. The value
    // stays empty for a missing or unreadable member and for a double that fromDouble refuses.
    std::optional<long long> value;
    // A double rounds, half up, as Qt's own conversion does; one that has no
    // such integer is refused like a value of another type.
    if (v)
        value = v->userType() == QMetaType::Double ? wholenumber::fromDouble(std::floor(v->toDouble() + 0.5))
                                                   : v->toLongLong();
    ok = value.has_value();
    // The fallback is an ordinary number that a member could also hold, so only ok tells a failure
    // from a value.
    return value.value_or(kNoLongLong);
}

int CHIntent::getintMember(const QString& name, bool& ok) const
{
    const long long whole = getqlonglongMember(name, ok);
    // ok is settled in two stages: the member must read as a whole number, and toInt must then
    // accept that number as an int. If either fails, the caller gets the fallback.
    const std::optional<int> value = ok ? wholenumber::toInt(whole) : std::nullopt;
    ok = value.has_value();
    return value.value_or(int(kNoLongLong));
}

double CHIntent::getdoubleMember(const QString& name, bool& ok) const
{
    const QVariant* v = readable(pr_findMember(name), QMetaType::Double);
    ok = v != nullptr;
    return ok ? v->toDouble() : kNoDouble;
}

QString CHIntent::getStringMember(const QString& name, bool& ok) const
{
    const QVariant* v = pr_findMember(name);
    // A string list reads as its only element, or as the empty string when it
    // holds another count (Qt itself would refuse those).
    if (v && v->userType() == QMetaType::QStringList) {
        // ok is true whatever the count: a list of "a" gives "a", while an empty list or one of
        // "a" and "b" gives the empty string.
        ok = true;
        const QStringList& list = *static_cast<const QStringList*>(v->constData());
        return list.size() == 1 ? list.first() : QString();
    }
    v = readable(v, QMetaType::QString);
    ok = v != nullptr;
    return ok ? v->toString() : QString();
}

// Asks for exactly the given type and converts nothing. The cast is sound only because userType
// was compared first, so L and typeNumber must always be passed as a matching pair.
template <class L>
L CHIntent::listMember(const QString& name, int typeNumber, bool& ok) const
{
    const QVariant* v = pr_findMember(name);
    ok = v && v->userType() == typeNumber;
    return ok ? *static_cast<const L*>(v->constData()) : L();
}

QStringList CHIntent::getStringListMember(const QString& name, bool& ok) const
{
    return listMember<QStringList>(name, QMetaType::QStringList, ok);
}

IntList CHIntent::getIntListMember(const QString& name, bool& ok) const
{
    return listMember<IntList>(name, m_intlist_id, ok);
}

DoubleList CHIntent::getDoubleListMember(const QString& name, bool& ok) const
{
    return listMember<DoubleList>(name, m_doublelist_id, ok);
}

BoolList CHIntent::getBoolListMember(const QString& name, bool& ok) const
{
    return listMember<BoolList>(name, m_boollist_id, ok);
}

// A single child goes through the same template, as that only compares the type and copies the
// value. What is copied is the shared pointer, so the caller gets the stored record itself and
// changes to it show in this tree.
HSharedPtr CHIntent::getHIntentMember(const QString& name, bool& ok) const
{
    return listMember<HSharedPtr>(name, m_hsharedptr_id, ok);
}

HIntentList CHIntent::getHIntentListMember(const QString& name, bool& ok) const
{
    return listMember<HIntentList>(name, m_hintentlist_id, ok);
}

namespace {

template <class L>
typename L::value_type elementAt(const QVariant* v, int typeNumber, long long index, bool& ok,
                                 const typename L::value_type& fallback)
{
    ok = false;
    if (!v || v->userType() != typeNumber)
        return fallback;
    const L& list = *static_cast<const L*>(v->constData());
    // The index is compared at its full width before the cast to int; otherwise 4294967296 would
    // be cut down to 0 and return the first element.
    if (index < 0 || index >= list.size())
        return fallback;
    ok = true;
    return list.at(static_cast<int>(index));
}

} // namespace

HSharedPtr CHIntent::ghlAt(const QString& name, long long index, bool& ok) const
{
    return elementAt<HIntentList>(pr_findMember(name), m_hintentlist_id, index, ok, HSharedPtr());
}

QString CHIntent::gslAt(const QString& name, long long index, bool& ok) const
{
    return elementAt<QStringList>(pr_findMember(name), QMetaType::QStringList, index, ok, QString());
}

// Has a fallback constant of its own, kNoIntListElement, and not the kNoLongLong of the scalar
// getter.
long long CHIntent::gilAt(const QString& name, long long index, bool& ok) const
{
    return elementAt<IntList>(pr_findMember(name), m_intlist_id, index, ok, kNoIntListElement);
}

double CHIntent::gdlAt(const QString& name, long long index, bool& ok) const
{
    return elementAt<DoubleList>(pr_findMember(name), m_doublelist_id, index, ok, kNoDouble);
}

bool CHIntent::gblAt(const QString& name, long long index, bool& ok) const
{
    return elementAt<BoolList>(pr_findMember(name), m_boollist_id, index, ok, false);
}

// ---- Setters -----------------------------------------------------------------

bool CHIntent::setValue(const QString& name, QVariant&& value)
{
    // indexOf never finds an empty name, so such a member could not be read back and each further
    // set would add another one.
    if (name.isEmpty())
        return false;
    QVariant* stored = pr_findMember(name);
    if (!stored) {
        insertNew(name, std::move(value));
        return true;
    }
    // A member keeps the type it was first given. An integer 7 set on a Double member is stored as
    // 7.0, while a text set on it is refused; changeMemberToType is the way to another type.
    const int have = stored->userType();
    const int give = value.userType();
    if (have == give) {
        *stored = std::move(value);
        return true;
    }
    // The two numeric types take each other's values and keep their own type.
    if (have == QMetaType::Double && give == QMetaType::LongLong) {
        *stored = QVariant(static_cast<double>(value.toLongLong()));
        return true;
    }
    if (have == QMetaType::LongLong && give == QMetaType::Double) {
        // Unlike in getqlonglongMember, nothing is rounded first: the double goes to fromDouble as
        // it is. If it is refused, the stored number stays unchanged.
        const std::optional<long long> whole = wholenumber::fromDouble(value.toDouble());
        if (!whole)
            return false;
        *stored = QVariant(*whole);
        return true;
    }
    return false;
}

bool CHIntent::addModifyMember(const QString& name, bool value)
{
    return setValue(name, QVariant(value));
}

bool CHIntent::addModifyMember(const QString& name, long long value)
{
    return setValue(name, QVariant(value));
}

bool CHIntent::addModifyMember(const QString& name, double value)
{
    return setValue(name, QVariant(value));
}

bool CHIntent::addModifyMember(const QString& name, const QString& value)
{
    return setValue(name, QVariant(value));
}

// Without this overload a string literal would choose the bool one, because C++ prefers the
// built-in conversion from pointer to bool over building a QString.
bool CHIntent::addModifyMember(const QString& name, const char* utf8)
{
    return setValue(name, QVariant(QString::fromUtf8(utf8)));
}

bool CHIntent::addModifyMember(const QString& name, const std::string& utf8)
{
    return setValue(name, QVariant(QString::fromUtf8(utf8.c_str())));
}

bool CHIntent::addModifyMember(const QString& name, const QStringList& value)
{
    return setValue(name, QVariant(value));
}

bool CHIntent::addModifyMember(const QString& name, const IntList& value)
{
    // fromValue tags the variant with the registered type of the list, which the getters and
    // appenders later compare with m_intlist_id.
    return setValue(name, QVariant::fromValue(value));
}

bool CHIntent::addModifyMember(const QString& name, const DoubleList& value)
{
    return setValue(name, QVariant::fromValue(value));
}

bool CHIntent::addModifyMember(const QString& name, const BoolList& value)
{
    return setValue(name, QVariant::fromValue(value));
}

// Every child is stored as a copy, so later changes to the caller's record do not reach this tree.
// With resetDefaults a storable copy gets its identity set back to -1, so it does not pass for the
// row of the original. The parent link is set last and points back without owning.
HSharedPtr CHIntent::storedClone(const CHIntent* child, bool resetDefaults)
{
    HSharedPtr copy(child->clone());
    if (resetDefaults && copy->m_activeRecord)
        copy->addDefaultMembers();
    copy->mp_parent = this;
    return copy;
}

bool CHIntent::addModifyMember(const QString& name, const CHIntent* child, bool resetDefaults)
{
    if (name.isEmpty() || !child)
        return false;
    const QVariant* stored = pr_findMember(name);
    // setValue would refuse the wrong type as well; testing here saves cloning the child with all
    // that hangs below it.
    if (stored && stored->userType() != m_hsharedptr_id)
        return false;
    return setValue(name, QVariant::fromValue(storedClone(child, resetDefaults)));
}

bool CHIntent::addModifyMember(const QString& name, const HSharedPtr& child, bool resetDefaults)
{
    return addModifyMember(name, child.data(), resetDefaults);
}

bool CHIntent::addModifyMember(const QString& name, const HIntentList& children, bool resetDefaults)
{
    if (name.isEmpty())
        return false;
    // The list given replaces the stored one and is not added to it. Null children are left out
    // below, so three entries with one null are stored as two and the later ones move up.
    const QVariant* stored = pr_findMember(name);
    if (stored && stored->userType() != m_hintentlist_id)
        return false;
    HIntentList copies;
    copies.reserve(children.size());
    for (const HSharedPtr& child : children)
        if (child)
            copies.append(storedClone(child.data(), resetDefaults));
    return setValue(name, QVariant::fromValue(copies));
}

// Also resets a member that exists with this type; one of another type stays and the call returns
// false. An unknown type number is refused as well.
bool CHIntent::addFreshMember(const QString& name, int typeNumber)
{
    const membertypes::MemberType* t = membertypes::byType(typeNumber);
    if (!t)
        return false;
    // Every child member holds a record of its own, never a shared one.
    if (t->kind == membertypes::Kind::Child)
        return addModifyMember(name, HSharedPtr(new CHIntent()), false);
    // Works on a copy, because setValue moves the value away and the table entry has to serve the
    // next call.
    QVariant value = t->freshValue;
    return setValue(name, std::move(value));
}

// ---- Appenders ---------------------------------------------------------------

template <class L>
bool CHIntent::appendTo(const QString& name, int typeNumber, const typename L::value_type& element)
{
    QVariant* v = pr_findMember(name);
    // Appending never creates the member and never converts: a long long given for a DoubleList is
    // refused, though setValue would let the two scalar types mix.
    if (!v || v->userType() != typeNumber)
        return false;
    // data() detaches the variant from other holders, so a list handed out earlier by a getter
    // does not grow along.
    static_cast<L*>(v->data())->append(element);
    return true;
}

bool CHIntent::append(const QString& name, const QString& value)
{
    return appendTo<QStringList>(name, QMetaType::QStringList, value);
}

bool CHIntent::append(const QString& name, long long value)
{
    return appendTo<IntList>(name, m_intlist_id, value);
}

bool CHIntent::append(const QString& name, double value)
{
    return appendTo<DoubleList>(name, m_doublelist_id, value);
}

bool CHIntent::append(const QString& name, bool value)
{
    return appendTo<BoolList>(name, m_boollist_id, value);
}

bool CHIntent::append(const QString& name, const CHIntent* child, bool resetDefaults)
{
    // The type is checked before storedClone runs, so a refused call copies nothing.
    if (!child || type(name) != m_hintentlist_id)
        return false;
    return appendTo<HIntentList>(name, m_hintentlist_id, storedClone(child, resetDefaults));
}

bool CHIntent::append(const QString& name, const HSharedPtr& child, bool resetDefaults)
{
    return append(name, child.data(), resetDefaults);
}

// ---- Lists and conversions -------------------------------------------------------

namespace {

// Does not check the type: the caller must have compared userType with the id that belongs to L.
template <class L>
const L& asList(const QVariant& v)
{
    return *static_cast<const L*>(v.constData());
}

} // namespace

// A missing member or one that is no list gives -1, so an empty list, which gives 0, can be told
// from both.
long long CHIntent::lcount(const QString& name) const
{
    const QVariant* v = pr_findMember(name);
    if (!v)
        return -1;
    const int t = v->userType();
    if (t == QMetaType::QStringList)
        return asList<QStringList>(*v).size();
    if (t == m_intlist_id)
        return asList<IntList>(*v).size();
    if (t == m_doublelist_id)
        return asList<DoubleList>(*v).size();
    if (t == m_boollist_id)
        return asList<BoolList>(*v).size();
    if (t == m_hintentlist_id)
        return asList<HIntentList>(*v).size();
    return -1;
}

namespace {

template <class L>
bool removeAt(QVariant* v, long long index)
{
    L* list = static_cast<L*>(v->data());
    if (index < 0 || index >= list->size())
        return false;
    list->removeAt(static_cast<int>(index));
    return true;
}

} // namespace

// The list stays as a member when its last element goes. Later elements move down by one, so a
// caller that removes several should go from the highest index to the lowest.
bool CHIntent::lremove(const QString& name, long long index)
{
    QVariant* v = pr_findMember(name);
    if (!v)
        return false;
    const int t = v->userType();
    if (t == QMetaType::QStringList)
        return removeAt<QStringList>(v, index);
    if (t == m_intlist_id)
        return removeAt<IntList>(v, index);
    if (t == m_doublelist_id)
        return removeAt<DoubleList>(v, index);
    if (t == m_boollist_id)
        return removeAt<BoolList>(v, index);
    if (t == m_hintentlist_id)
        return removeAt<HIntentList>(v, index);
    return false;
}

bool CHIntent::changeBasicToList(const QString& name)
{
    const QVariant* v = pr_findMember(name);
    if (!v)
        return false;
    // A copy is needed because removeMember below destroys the value that v points to.
    const QVariant old = *v;
    const int t = old.userType();
    if (t == m_hsharedptr_id) {
        // The old member has to go first, since a child list is refused while a single child is
        // stored under the name. The list then holds a clone with its stored identity kept;
        // pointers to the former child no longer lead into this tree. A null child leaves an empty
        // list.
        removeMember(name);
        return addModifyMember(name, HIntentList{old.value<HSharedPtr>()}, false);
    }
    QVariant list;
    if (t == QMetaType::Double)
        list = QVariant::fromValue(DoubleList{old.toDouble()});
    else if (t == QMetaType::QString)
        list = QVariant(QStringList{old.toString()});
    else if (t == QMetaType::LongLong)
        list = QVariant::fromValue(IntList{old.toLongLong()});
    else if (t == QMetaType::Bool)
        list = QVariant::fromValue(BoolList{old.toBool()});
    else
        return false;
    // Removed only once the list is built, so a type without a list form returns false with the
    // member untouched.
    removeMember(name);
    return setValue(name, std::move(list));
}

bool CHIntent::changeMemberToType(const QString& name, int typeNumber)
{
    const QVariant* v = pr_findMember(name);
    if (!v)
        return false;
    if (v->userType() == typeNumber)
        return true;
    if (!isScalarType(v->userType()) || !isScalarType(typeNumber))
        return false;
    QVariant converted = *v;
    // Goes through the getter so that the change rounds just as a read does: 2.5 becomes 3. Qt's
    // convert handles the other pairs.
    if (v->userType() == QMetaType::Double && typeNumber == QMetaType::LongLong) {
        bool ok = false;
        converted = QVariant(getqlonglongMember(name, ok));
        if (!ok)
            return false;
    } else if (!converted.convert(typeNumber)) {
        // Here the value counts and not only its type: "abc" cannot become a LongLong, and the
        // member keeps its text.
        return false;
    }
    // setValue would not replace a value by one of another type, so the member is removed and
    // added again, which puts it at the end of the order.
    removeMember(name);
    return setValue(name, std::move(converted));
}

HSharedPtr CHIntent::getTreePathHIntent(const QStringList& path) const
{
    // An empty path gives null and not this record, for which no shared pointer is at hand here.
    if (path.isEmpty())
        return HSharedPtr();
    HSharedPtr node;
    const CHIntent* at = this;
    for (const QString& step : path) {
        bool ok = false;
        node = at->getHIntentMember(step, ok);
        // A missing member, one of another type such as a child list, and a null child all end the
        // walk with null; a part of the path is never returned.
        if (!ok || !node)
            return HSharedPtr();
        at = node.data();
    }
    return node;
}

// ---- Storable records --------------------------------------------------------------

void CHIntent::addDefaultMembers()
{
    // The stored identity: no row and no holder (-1), no type and no times.
    const QStringList& names = defaultMemberNames();
    // The LL suffix is needed: a plain -1 converts equally well to bool, long long and double, and
    // the call would be ambiguous. Members already there are overwritten, which makes this a reset
    // as well.
    addModifyMember(names[0], -1LL);
    addModifyMember(names[1], -1LL);
    for (int i = 2; i < names.size(); ++i)
        addFreshMember(names[i], QMetaType::QString);
    // An ordinary member once there: a reset of the stored identity (a
    // removal, a child's fresh clone) keeps the number it holds.
    if (StoreOptions::current().skuNumberMember && !hasMember(skuNumberName()))
        addFreshMember(skuNumberName(), QMetaType::QString);
}

void CHIntent::removeDefaultMembers()
{
    // Names that are absent are passed over, so the call also suits a record that never had them.
    for (const QString& name : defaultMemberNames())
        removeMember(name);
}

// The flag is what storedClone looks at before it resets a copy. Calling this again sets the
// identity back to -1 once more.
void CHIntent::enableActiveRecord()
{
    addDefaultMembers();
    m_activeRecord = true;
}

bool CHIntent::addPrimaryKey(const QString& name)
{
    // The member must already exist, as a missing one has type 0 and counts as no scalar. Lists,
    // children and names already entered are refused; the keys keep the order in which they were
    // added.
    if (!isScalarType(type(name)) || m_primaryKeys.contains(name))
        return false;
    m_primaryKeys.append(name);
    return true;
}
