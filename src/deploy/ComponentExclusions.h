#pragma once
// The inventory components that the staged-components check leaves out: the
// program's own package ("KavoCompName") once its self-update has completed
// ("SelfUpdateStatus" "Completed"), because the self-update replaced it.
#include <QStringList>

class CToviInterface;

QStringList componentExclusions(CToviInterface& toviInterface);
