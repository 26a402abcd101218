#pragma once
// The storable classes of the table-drop tool's fixture: a bundle holds
// components, a component holds devices. Saved through the store, they give
// class tables and link tables with real link rows.
#include "CHIntentInheritor.h"

class CDevice : public CHIntentInheritor
{
public:
    CDevice();
    CHIntent* clone() const override { return new CDevice(*this); }
    CHIntent* instance() const override { return new CDevice(); }
};

class CComponent : public CHIntentInheritor
{
public:
    CComponent();
    CHIntent* clone() const override { return new CComponent(*this); }
    CHIntent* instance() const override { return new CComponent(); }
};

class CBundle : public CHIntentInheritor
{
public:
    CBundle();
    CHIntent* clone() const override { return new CBundle(*this); }
    CHIntent* instance() const override { return new CBundle(); }
};

namespace droptabletest {

// A component named `name` holding `devices` devices.
HSharedPtr component(const QString& name, int devices);
// A bundle of two components of two devices each.
HSharedPtr bundle(const QString& name);

} // namespace droptabletest
