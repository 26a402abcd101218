/*
 * Starts the inventory document with its two OData members when the generation flag is set, so
 * that flag must be settled before construction.
 */
#include "CZorbToolsSystemInventoryNS.h"

#include "CGlobal.h"
#include "GlobalConstants.h"

CZorbToolsSystemInventoryNS::CZorbToolsSystemInventoryNS() : CToviDocument(QStringLiteral("CZorbToolsSystemInventoryNS"))
{
    if (CGlobal::g_isVrel10orHigher) {
        addModifyMember(ODATA_ID, QStringLiteral("/redfish/v1/Systems/1/zorbkavo/systeminventory/"));
        addModifyMember(ODATA_CONTEXT, QStringLiteral("/redfish/v1/$metadata#kavo.kavo/"));
    }
}
