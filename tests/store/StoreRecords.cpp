/*
 * Defines three nested record classes and the helpers that build sample trees and open or close
 * the database for a test. Each constructor sets the class name and adds the members with empty
 * defaults, and the registration macros make the classes known to the store, which creates its
 * tables from them. The builders then overwrite those defaults through the same amm() calls. A
 * test opens a database before it saves such a tree and closes it at the end.
 */
#include "StoreRecords.h"

#include "CDBConnectionPool.h"
#include "CRegisterHelper.h"

#include <QDir>

CStoreLeaf::CStoreLeaf()
{
    setName(QStringLiteral("CStoreLeaf"));
    amm(QStringLiteral("note"), QString());
    enableActiveRecord();
}

CStoreChild::CStoreChild()
{
    setName(QStringLiteral("CStoreChild"));
    amm(QStringLiteral("label"), QString());
    CStoreLeaf leaf;
    amm(QStringLiteral("leaf"), &leaf, true);
    amm(QStringLiteral("leaves"), HIntentList(), true);
    enableActiveRecord();
}

CStoreParent::CStoreParent()
{
    setName(QStringLiteral("CStoreParent"));
    amm(QStringLiteral("name"), QString());
    // The type of the default fixes the type of the column: 0LL gives size_h_LONGLONG, and 0.0
    // below gives ratio_h_DOUBLE.
    amm(QStringLiteral("size"), 0LL);
    amm(QStringLiteral("flag"), false);
    amm(QStringLiteral("ratio"), 0.0);
    amm(QStringLiteral("tags"), QStringList());
    amm(QStringLiteral("nums"), IntList());
    amm(QStringLiteral("dl"), DoubleList());
    amm(QStringLiteral("bl"), BoolList());
    CStoreChild child;
    amm(QStringLiteral("child"), &child, true);
    amm(QStringLiteral("items"), HIntentList(), true);
    enableActiveRecord();
}

KAVO_REGISTER_HINTENT_CLASS(CStoreLeaf);
KAVO_REGISTER_HINTENT_CLASS(CStoreChild);
KAVO_REGISTER_HINTENT_CLASS(CStoreParent);

namespace storetest {

HSharedPtr leaf(const QString& note)
{
    HSharedPtr l(new CStoreLeaf());
    l->amm(QStringLiteral("note"), note);
    return l;
}

// The label prefixes all notes below it: child("c", 1) has the single leaf c-leaf and a list with
// c-l0. With leaves at 0 the list is empty, but the single leaf is still there.
HSharedPtr child(const QString& label, int leaves)
{
    HSharedPtr c(new CStoreChild());
    c->amm(QStringLiteral("label"), label);
    c->amm(QStringLiteral("leaf"), leaf(label + QStringLiteral("-leaf")), true);
    HIntentList list;
    for (int i = 0; i < leaves; ++i)
        list << leaf(label + QStringLiteral("-l") + QString::number(i));
    c->amm(QStringLiteral("leaves"), list, true);
    return c;
}

HSharedPtr parentTree(const QString& name)
{
    HSharedPtr p(new CStoreParent());
    p->amm(QStringLiteral("name"), name);
    p->amm(QStringLiteral("size"), 42LL);
    p->amm(QStringLiteral("flag"), true);
    p->amm(QStringLiteral("ratio"), 2.5);
    p->amm(QStringLiteral("tags"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    p->amm(QStringLiteral("nums"), IntList{1, -2, 5000000000LL});
    p->amm(QStringLiteral("dl"), DoubleList{0.5, 1e-7});
    p->amm(QStringLiteral("bl"), BoolList{true, false});
    p->amm(QStringLiteral("child"), child(name + QStringLiteral("-c"), 2), true);
    p->amm(QStringLiteral("items"), HIntentList{child(name + QStringLiteral("-i0"), 1), child(name + QStringLiteral("-i1"), 0)}, true);
    return p;
}

// Resets the pool first, so no connection to the previous test's file is reused. An existing
// kavo.pdb is kept, and its tables are then checked and extended.
QString openFreshDatabase(const QString& folder)
{
    const QString file = QDir(folder).absoluteFilePath(QStringLiteral("kavo.pdb"));
    CDBConnectionPool::getInstance().reset();
    CDBConnectionPool::getInstance().setFileName(file);
    CHIntent::initializeDataBase();
    return file;
}

void closeDatabase()
{
    CDBConnectionPool::getInstance().reset();
}

} // namespace storetest
