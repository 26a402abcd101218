#pragma once
// Storable record classes of the store's tests: a three-level tree with
// every member type (CStoreParent -> CStoreChild -> CStoreLeaf), each with
// its child members and child lists.
#include "CHIntentInheritor.h"

#include <QString>

class CStoreLeaf : public CHIntentInheritor
{
public:
    CStoreLeaf();
    CHIntent* clone() const override { return new CStoreLeaf(*this); }
    CHIntent* instance() const override { return new CStoreLeaf(); }
};

class CStoreChild : public CHIntentInheritor
{
public:
    CStoreChild();
    CHIntent* clone() const override { return new CStoreChild(*this); }
    CHIntent* instance() const override { return new CStoreChild(); }
};

class CStoreParent : public CHIntentInheritor
{
public:
    CStoreParent();
    CHIntent* clone() const override { return new CStoreParent(*this); }
    CHIntent* instance() const override { return new CStoreParent(); }
};

namespace storetest {

// A leaf, a child holding one leaf and two leaves in its list, a parent
// holding that child and a list of two more children.
HSharedPtr leaf(const QString& note);
HSharedPtr child(const QString& label, int leaves);
HSharedPtr parentTree(const QString& name);

// The file, pool and tables of one test: a fresh kavo.pdb in a temporary
// folder, tables created through the store.
QString openFreshDatabase(const QString& folder);
void closeDatabase();

} // namespace storetest
