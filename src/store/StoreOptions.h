#pragma once
// How the object store behaves where kavo and the table-drop tool differ.
// One library serves both programs: it starts with kavo's options, and the
// tool sets its own as the first thing its main does, before any record or
// connection exists. The options are read without a lock, so they are set
// only while no other thread uses the store.
#include <QString>

struct StoreOptions
{
    // The journal mode the pool's set-up asks for ("DELETE" or "WAL").
    QString journalMode;
    // The set-up fails unless the read-backs answer the journal mode and
    // cache size it asked for; otherwise their answers are taken as they come.
    bool checkSetupAnswers = false;
    // A connection opening a missing database file creates it (empty, 0600).
    bool createMissingFile = true;
    // Storable records carry "skunumber" (an empty string) after the five
    // default members; it is an ordinary member otherwise, so
    // removeDefaultMembers and the JSON writer leave it in place.
    bool skuNumberMember = false;
    // clearHIntent first clears, recursively, every record of a child list
    // (a single child is not descended into).
    bool clearChildLists = false;
    // A removal first runs "DELETE FROM <class> WHERE 0", so that a class
    // without a table fails before anything is read or deleted.
    bool probeTableOnRemove = false;
    // JSON: false writes a "null" string (any case) as null and reads null as
    // the string "null"; true drops null members when reading and writes
    // every string as a string.
    bool dropJsonNulls = false;
    // The XML readers print "Error message during xml reading is : <error> \n"
    // for every element a reader error leaves open.
    bool reportXmlErrors = false;

    static StoreOptions kavo();
    static StoreOptions dropTool();

    // The options in force: kavo's until set. Setting them also renews the
    // registered prototypes, which were made under the options before.
    static const StoreOptions& current();
    static void set(const StoreOptions& options);
};
