// The class registry: a prototype record per registered class name, so that
// the readers and the object store can make a record of the right class from a
// name alone. Registration happens during static initialisation only, and the
// prototypes are renewed only when the store's options are set (before any
// other thread runs); otherwise the registry is only read, so it needs no lock.
#include "CHIntent.h"

#include <QDebug>
#include <QTextCodec>

int CHIntent::m_hsharedptr_id = 0;
int CHIntent::m_hintentlist_id = 0;
int CHIntent::m_intlist_id = 0;
int CHIntent::m_doublelist_id = 0;
int CHIntent::m_boollist_id = 0;
QHash<QString, HSharedPtr>* CHIntent::mp_registeredClasses = nullptr;

void CHIntent::registerMetaTypes()
{
    // Registering a type again keeps its number, so the order in which the
    // static initialisers run does not matter.
    m_hsharedptr_id = qRegisterMetaType<HSharedPtr>("HSharedPtr");
    m_hintentlist_id = qRegisterMetaType<HIntentList>("HIntentList");
    m_intlist_id = qRegisterMetaType<IntList>("IntList");
    m_doublelist_id = qRegisterMetaType<DoubleList>("DoubleList");
    m_boollist_id = qRegisterMetaType<BoolList>("BoolList");
}

namespace {
// The member types are known before main, whichever registration runs first.
const bool g_metaTypesRegistered = [] {
    CHIntent probe; // its constructor registers them
    return true;
}();
} // namespace

void CHIntent::registerClass(const QString& name, const HSharedPtr& prototype)
{
    if (!mp_registeredClasses) {
        mp_registeredClasses = new QHash<QString, HSharedPtr>();
        registerMetaTypes();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }
    if (!mp_registeredClasses->contains(name))
        mp_registeredClasses->insert(name, prototype);
}

HSharedPtr CHIntent::getRegisteredClass(const QString& name)
{
    return mp_registeredClasses ? mp_registeredClasses->value(name) : HSharedPtr();
}

bool CHIntent::isClassRegistered(const QString& name)
{
    return mp_registeredClasses && mp_registeredClasses->contains(name);
}

CHIntent* CHIntent::factory(const QString& name, bool createPlain)
{
    const HSharedPtr prototype = getRegisteredClass(name);
    if (prototype) {
        CHIntent* record = prototype->instance();
        record->setName(name);
        return record;
    }
    return createPlain ? new CHIntent(name) : nullptr;
}

void CHIntent::renewRegisteredClasses()
{
    if (!mp_registeredClasses)
        return;
    for (auto it = mp_registeredClasses->begin(); it != mp_registeredClasses->end(); ++it) {
        HSharedPtr renewed(it.value()->instance());
        renewed->setName(it.key());
        it.value() = renewed;
    }
}

void CHIntent::dumpRegisteredClasses()
{
    if (!mp_registeredClasses)
        return;
    for (auto it = mp_registeredClasses->cbegin(); it != mp_registeredClasses->cend(); ++it)
        qDebug().noquote() << it.key() + QLatin1Char('=') + it.value()->getName();
}
