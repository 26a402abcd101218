#pragma once
// CKavoVantorDetails: the stored controller login record, the one record
// class kept in the local object store. Its string members "vantorname"
// ("localvantor"), "passphrase", "username" and "password" and its integer
// member "providertype" (0) are followed by the five default members of a
// storable record. The REST adapter keeps the scrambled login in it.
#include "CHIntentInheritor.h"

class CKavoVantorDetails : public CHIntentInheritor
{
public:
    CKavoVantorDetails();
    CKavoVantorDetails(const CKavoVantorDetails& source) = default;
    ~CKavoVantorDetails() override = default;
    using CHIntentInheritor::operator=; // takes over any record, class name included
    CHIntent* clone() const override;
    CHIntent* instance() const override;
};
