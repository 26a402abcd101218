/*
 * Builds the records that the fixture's database is filled with. Each constructor sets the class
 * name and default members and then enables the active record, and the registrations let the store
 * find a class by that name. component() and bundle() overwrite the defaults with values derived
 * from their arguments, so equal calls give equal content. For example, component("loose", 1) has
 * version "1.1" and one device, "loose-dev0" in slot 0.
 */
#include "FixtureRecords.h"

#include "CRegisterHelper.h"

CDevice::CDevice()
{
    setName(QStringLiteral("CDevice"));
    amm(QStringLiteral("label"), QString());
    amm(QStringLiteral("slot"), 0LL);
    enableActiveRecord();
}

CComponent::CComponent()
{
    setName(QStringLiteral("CComponent"));
    amm(QStringLiteral("name"), QString());
    amm(QStringLiteral("version"), QString());
    amm(QStringLiteral("devices"), HIntentList(), true);
    enableActiveRecord();
}

CBundle::CBundle()
{
    setName(QStringLiteral("CBundle"));
    amm(QStringLiteral("title"), QString());
    amm(QStringLiteral("components"), HIntentList(), true);
    enableActiveRecord();
}

KAVO_REGISTER_HINTENT_CLASS(CDevice);
KAVO_REGISTER_HINTENT_CLASS(CComponent);
KAVO_REGISTER_HINTENT_CLASS(CBundle);

namespace droptabletest {

HSharedPtr component(const QString& name, int devices)
{
    HSharedPtr c(new CComponent());
    c->amm(QStringLiteral("name"), name);
    c->amm(QStringLiteral("version"), QStringLiteral("1.%1").arg(devices));
    HIntentList list;
    for (int i = 0; i < devices; ++i) {
        HSharedPtr d(new CDevice());
        d->amm(QStringLiteral("label"), QStringLiteral("%1-dev%2").arg(name).arg(i));
        d->amm(QStringLiteral("slot"), static_cast<long long>(i));
        list << d;
    }
    c->amm(QStringLiteral("devices"), list, true);
    return c;
}

HSharedPtr bundle(const QString& name)
{
    HSharedPtr b(new CBundle());
    b->amm(QStringLiteral("title"), name);
    // bundle("b1") holds "b1-bios" and "b1-nic", both with version "1.2" and devices numbered 0
    // and 1.
    b->amm(QStringLiteral("components"),
           HIntentList{component(name + QStringLiteral("-bios"), 2), component(name + QStringLiteral("-nic"), 2)},
           true);
    return b;
}

} // namespace droptabletest
