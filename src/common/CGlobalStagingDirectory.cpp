// The staging directory's rule, for the callers that judge or prepare it by
// name; the rule itself, and the descriptors that destructive work goes
// through, are StagingFolder's.
#include "CGlobal.h"
#include "StagingFolder.h"

bool CGlobal::checkStagingDirectory(const QString& path, QString& error)
{
    return StagingFolder::judge(path, error);
}

bool CGlobal::prepareStagingDirectory(const QString& path, QString& error)
{
    return StagingFolder().take(path, StagingFolder::MakeMissing, error);
}
