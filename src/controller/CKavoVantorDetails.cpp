/*
 * Builds the login record with its default values and supplies the polymorphic copy and the blank
 * record.
 */
#include "CKavoVantorDetails.h"

#include "CRegisterHelper.h"

KAVO_REGISTER_HINTENT_CLASS(CKavoVantorDetails);

CKavoVantorDetails::CKavoVantorDetails()
{
    setName(QStringLiteral("CKavoVantorDetails"));
    addModifyMember(QStringLiteral("vantorname"), QStringLiteral("localvantor"));
    addModifyMember(QStringLiteral("passphrase"), QString());
    addModifyMember(QStringLiteral("username"), QString());
    addModifyMember(QStringLiteral("password"), QString());
    addModifyMember(QStringLiteral("providertype"), 0LL);
    enableActiveRecord();
}

CHIntent* CKavoVantorDetails::clone() const
{
    // The copy constructor carries over this record's state, whereas instance() starts again from
    // the constructor's defaults.
    return new CKavoVantorDetails(*this);
}

CHIntent* CKavoVantorDetails::instance() const
{
    return new CKavoVantorDetails();
}
