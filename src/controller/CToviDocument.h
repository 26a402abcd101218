#pragma once
// The common shape of the namespace document classes: a record of the object
// store with the class name of its namespace and no fields of its own, whose
// copies (clone) and fresh objects (instance) are of the derived class. The
// members are the JSON document's members, its child records the JSON
// objects inside, its child lists the arrays of objects. None of the classes
// is entered in the class registry.
#include "CHIntentInheritor.h"

template <class Derived>
class CToviDocument : public CHIntentInheritor
{
public:
    using CHIntentInheritor::operator=;   // takes over any record, class name included
    ~CToviDocument() override = default;
    CHIntent* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    CHIntent* instance() const override { return new Derived(); }

protected:
    explicit CToviDocument(const QString& className) : CHIntentInheritor(className) {}
    CToviDocument(const CToviDocument&) = default;
};
