#pragma once
// The controller's update task queue ("updatetaskqueue"), read expanded on
// Vrel10 and later. Members:
//   Members child list (the queue items; State string ...)
//   Members@odata.count int (MEMBERS_ODATA_COUNT)
#include "CToviDocument.h"

class CVantorTaskQueueNS : public CToviDocument<CVantorTaskQueueNS>
{
public:
    CVantorTaskQueueNS() : CToviDocument(QStringLiteral("CVantorTaskQueueNS")) {}
    using CToviDocument::operator=;
};
