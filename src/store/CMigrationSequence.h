#pragma once
// Moves the stored records of an earlier installed version of kavo into the
// running version's database, then sets the old version folders aside.
//
//   migrateDB: find version folders (N_N_N_N holding kavo.pdb) beside the
//   program's folder -> choose one (kavoversion.txt, else the highest) ->
//   allowed only from an older major.minor.patch -> read the old records
//   into plain structures -> write them as new rows -> rename every listed
//   folder to <name>_old.
//
// The records are written into the database the program reads (kavo.pdb in
// the 2_4_0_0 folder of the temporary folder), which CGlobal::setDatabase
// prepares; a read or write failure moves no folder, so nothing is lost.
// Built once, run once, destroyed.
#include "CHIntent.h"

#include <QDir>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CDBConnection;
class CDBStatement;

class CMigrationSequence : public QObject
{
public:
    CMigrationSequence();

    int migrateDB();
    QStringList getDirectoryList(QDir folder, QString dbFile);
    QString getCorrectVersionDBFile(QStringList folders);
    QString getHighestVersionDBFile(QStringList folders);
    bool migrationAllowed(QString current, QString old);
    bool getDataFromDB(HIntentList& records);
    QSharedPointer<CHIntent> createTableStructure(QString table, QSharedPointer<CDBConnection> conn);
    void populateDataFromDB(QString className, QSharedPointer<CHIntent> structure,
                            QSharedPointer<CDBConnection>& conn, HIntentList& out);
    QList<long long> getallIds(QString table, QSharedPointer<CDBConnection> conn);
    bool populateData(QString table, QSharedPointer<CHIntent> record, QSharedPointer<CDBConnection> conn, int id);
    bool populatePolyMorphicInfo(QString className, QSharedPointer<CHIntent> parent,
                                 QSharedPointer<CDBConnection> conn);
    QSharedPointer<CHIntent> getStructure(QString className);

    // Writing (CMigrationTransfer.cpp).
    bool transferData();
    QSharedPointer<CHIntent> copyToNewStructure(QSharedPointer<CHIntent> old, QSharedPointer<CDBConnection> conn);

private:
    // Notes a statement of the reading side that failed: the old file is
    // damaged or not a database, and the migration must not go on.
    void readFailed(const QString& table);

    QString m_currentVersion;                           // "2.4.0.0" once migrateDB runs
    QDir m_baseDir;                                     // searched for version folders
    HIntentList m_records;                              // top-level records of the old database
    QHash<QString, QSharedPointer<CHIntent>> m_structures; // class -> structure (one member per column)
    int m_hsharedptrId;                                 // meta-type ids of the five value types
    int m_hintentlistId;
    int m_intlistId;
    int m_doublelistId;
    int m_boollistId;
    bool m_readFailed = false;                          // a read statement failed
};
