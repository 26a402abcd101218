// The namespace interface's road to the offline log transfer, which uses
// nothing of the interface but its REST adapter (and so takes no lock).
#include "CToviInterface.h"

#include "COfflineLogTransfer.h"

int CToviInterface::gatherOfflineLogs(QString stagingDirectory, QString prefix)
{
    return COfflineLogTransfer(m_adapter).gatherOfflineLogs(stagingDirectory, prefix);
}

int CToviInterface::writeGatherlogsToBlob(int chunkCount, QString stagingDirectory, QString archivePath,
                                          QStringList& existingKeys)
{
    return COfflineLogTransfer(m_adapter).writeGatherlogsToBlob(chunkCount, stagingDirectory, archivePath,
                                                                existingKeys);
}

void CToviInterface::revertBlobWrite()
{
    COfflineLogTransfer(m_adapter).revertBlobWrite();
}
