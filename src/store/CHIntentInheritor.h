#pragma once
// Base of every record class (namespace documents, the controller login
// record). A concrete class sets its class name and its members with their
// defaults in its default constructor (enableActiveRecord last when it is
// storable), has a copy constructor that deep-copies the CHIntent part, and
// answers clone and instance with records of its own class. It declares
// `using CHIntentInheritor::operator=;` so that a record of any class can be
// assigned to it (its implicit copy assignment would hide that otherwise).
#include "CHIntent.h"

class CHIntentInheritor : public CHIntent
{
public:
    using CHIntent::CHIntent;
    CHIntentInheritor(const CHIntentInheritor&) = default;
    CHIntentInheritor& operator=(const CHIntent& source) override
    {
        CHIntent::operator=(source);
        return *this;
    }
    ~CHIntentInheritor() override = default;
    CHIntent* clone() const override = 0;
    CHIntent* instance() const override = 0;
};
