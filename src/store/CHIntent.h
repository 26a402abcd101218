#pragma once
// CHIntent: the one record type of kavo. Documents, commands, parameters, REST
// payloads, engine reports and stored rows are all trees of these: a class
// name, an optional (non-owning) link to the holder, a storable flag and any
// number of named members, each holding one value of one of ten value types.
//
// Members are held as QVariants. Their type numbers are what `type` answers:
//   bool 1, 64-bit integer 4, double 6, string 10, string list 11, and the
//   registered meta-types m_intlist_id ("IntList"), m_doublelist_id
//   ("DoubleList"), m_boollist_id ("BoolList"), m_hsharedptr_id
//   ("HSharedPtr", a child) and m_hintentlist_id ("HIntentList").
//
// Rules every caller may lean on:
//  - Getters never fail: they return a value and set `ok`; a missing member,
//    an empty name or a value of an unconvertible type gives the type's
//    default with `ok` false. Scalars convert among one another by Qt's
//    variant rules, and a string list reads as a string (its only element,
//    else empty); lists and children are only read as exactly their type.
//    A number that does not fit the getter's type (a double beyond long
//    long, infinite or NaN; a 64-bit value read as int beyond int) is
//    unconvertible too: nothing is ever cut or wrapped (WholeNumber.h).
//  - Setters (`addModifyMember`, short form `amm`) add or replace a member and
//    refuse (false, nothing changed) a member that holds another type, except
//    that the integer setter on a double member and the double setter on an
//    integer member convert the value and keep the member's type (the double
//    loses its fraction; one that has no whole part within long long is
//    refused as a value of another type).
//  - Storing a child always stores a clone (made by the virtual `clone`, so a
//    derived class stays itself) whose parent link is the holder; the caller's
//    record is neither changed nor linked. Getters hand out the stored records
//    themselves. A child list never holds a null pointer.
//  - Members keep the order in which they were first added (replacing a value
//    keeps its place; removing and adding again moves it to the end).
//  - A record has no lock: one tree must not be changed by two threads at once.
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <string>
#include <type_traits>

class CHIntent;
class CDBConnection;
class CDBStatement;
class QFile;
class QXmlStreamReader;
namespace Json {
class Value;
}

typedef QSharedPointer<CHIntent> HSharedPtr;
typedef QList<HSharedPtr> HIntentList;
typedef QList<long long> IntList;
typedef QList<double> DoubleList;
typedef QList<bool> BoolList;

Q_DECLARE_METATYPE(HSharedPtr)

class CHIntent
{
public:
    // Results of getters for a missing or unreadable member.
    static constexpr long long kNoLongLong = -3276890;
    static constexpr double kNoDouble = -65335.0;
    static constexpr long long kNoIntListElement = -32768;

    // Caps of the readers of outside text. Anything beyond is refused whole.
    static constexpr int kMaxJsonDepth = 64;               // nested arrays and objects
    static constexpr int kMaxJsonBytes = 16 * 1024 * 1024; // UTF-8 text of one document
    static constexpr int kMaxXmlDepth = 256;               // nested elements
    static constexpr qint64 kMaxXmlBytes = 64 * 1024 * 1024; // one XML file

    // Names of the five members every storable record carries: its stored
    // identity, reset by addDefaultMembers, dropped by removeDefaultMembers
    // and never written as JSON.
    static const QStringList& defaultMemberNames();
    // The sixth member of a storable record under the tool's options: an
    // empty string when added, an ordinary member otherwise.
    static const QString& skuNumberName();

    CHIntent();                         // named "CHIntent"
    explicit CHIntent(const QString& name);
    CHIntent(const CHIntent& source);   // deep copy (see copyHIntent)

    // Virtual operations, in slot order. The object store adds its own.
    virtual CHIntent& operator=(const CHIntent& source); // clearHIntent, then copyHIntent
    virtual ~CHIntent();
    virtual CHIntent* clone() const;    // new record of this record's own class, caller owns it
    virtual CHIntent* instance() const; // new record of this class in its default state
    // Object store (CHIntentSave.cpp, CHIntentRemove.cpp): write, update and
    // remove a storable record with its children; ids, 0 or false on failure.
    virtual int save(int attachableId, QString attachableType);
    virtual int update(bool write);
    virtual bool remove();
    virtual void readLock() {}
    virtual void writeLock() {}
    virtual void unlock() {}
    virtual bool tryWritelock() { return true; }
    virtual bool tryReadlock() { return true; }

    // ---- Getters -----------------------------------------------------------
    bool getboolMember(const QString& name, bool& ok) const;
    long long getqlonglongMember(const QString& name, bool& ok) const;
    int getintMember(const QString& name, bool& ok) const; // as getqlonglongMember, refused beyond int
    double getdoubleMember(const QString& name, bool& ok) const;
    QString getStringMember(const QString& name, bool& ok) const;
    QStringList getStringListMember(const QString& name, bool& ok) const;
    IntList getIntListMember(const QString& name, bool& ok) const;
    DoubleList getDoubleListMember(const QString& name, bool& ok) const;
    BoolList getBoolListMember(const QString& name, bool& ok) const;
    HSharedPtr getHIntentMember(const QString& name, bool& ok) const;
    HIntentList getHIntentListMember(const QString& name, bool& ok) const;

    bool gb(const QString& name, bool& ok) const { return getboolMember(name, ok); }
    long long gll(const QString& name, bool& ok) const { return getqlonglongMember(name, ok); }
    int gi(const QString& name, bool& ok) const { return getintMember(name, ok); }
    double gd(const QString& name, bool& ok) const { return getdoubleMember(name, ok); }
    QString gs(const QString& name, bool& ok) const { return getStringMember(name, ok); }
    QStringList gsl(const QString& name, bool& ok) const { return getStringListMember(name, ok); }
    IntList gil(const QString& name, bool& ok) const { return getIntListMember(name, ok); }
    DoubleList gdl(const QString& name, bool& ok) const { return getDoubleListMember(name, ok); }
    BoolList gbl(const QString& name, bool& ok) const { return getBoolListMember(name, ok); }
    HSharedPtr gh(const QString& name, bool& ok) const { return getHIntentMember(name, ok); }
    HIntentList ghl(const QString& name, bool& ok) const { return getHIntentListMember(name, ok); }
    HSharedPtr ghsw(const QString& name, bool& ok) const { return getHIntentMember(name, ok); }
    HSharedPtr ghsr(const QString& name, bool& ok) const { return getHIntentMember(name, ok); }

    // Elements of list members; `ok` is true when the member holds that list
    // type and 0 <= index < count.
    HSharedPtr ghlAt(const QString& name, long long index, bool& ok) const;
    HSharedPtr ghlAtsw(const QString& name, long long index, bool& ok) const { return ghlAt(name, index, ok); }
    HSharedPtr ghlAtsr(const QString& name, long long index, bool& ok) const { return ghlAt(name, index, ok); }
    QString gslAt(const QString& name, long long index, bool& ok) const;
    long long gilAt(const QString& name, long long index, bool& ok) const;
    double gdlAt(const QString& name, long long index, bool& ok) const;
    bool gblAt(const QString& name, long long index, bool& ok) const;

    // ---- Setters: true when the member now holds the value -----------------
    bool addModifyMember(const QString& name, bool value);
    bool addModifyMember(const QString& name, long long value);
    bool addModifyMember(const QString& name, int value) { return addModifyMember(name, static_cast<long long>(value)); }
    bool addModifyMember(const QString& name, double value);
    bool addModifyMember(const QString& name, const QString& value);
    bool addModifyMember(const QString& name, const char* utf8);        // UTF-8 text
    bool addModifyMember(const QString& name, const std::string& utf8); // UTF-8, up to the first NUL
    bool addModifyMember(const QString& name, const QStringList& value);
    bool addModifyMember(const QString& name, const IntList& value);
    bool addModifyMember(const QString& name, const DoubleList& value);
    bool addModifyMember(const QString& name, const BoolList& value);
    // Children: a clone is stored. `resetDefaults` gives a storable clone fresh
    // default members (a record not yet stored); other subsystems pass true.
    bool addModifyMember(const QString& name, const HSharedPtr& child, bool resetDefaults = true);
    bool addModifyMember(const QString& name, const CHIntent* child, bool resetDefaults = true);
    bool addModifyMember(const QString& name, const HIntentList& children, bool resetDefaults = true);
    // A shared pointer to a derived record class goes in as a child as well.
    template <class T, class = std::enable_if_t<std::is_base_of<CHIntent, T>::value && !std::is_same<T, CHIntent>::value>>
    bool addModifyMember(const QString& name, const QSharedPointer<T>& child, bool resetDefaults = true)
    {
        return addModifyMember(name, static_cast<const CHIntent*>(child.data()), resetDefaults);
    }

    template <class... A>
    bool amm(const QString& name, A&&... args) { return addModifyMember(name, std::forward<A>(args)...); }

    // ---- Appenders: the member must exist and hold exactly that list type ---
    bool append(const QString& name, const QString& value);
    bool append(const QString& name, const char* utf8) { return append(name, QString::fromUtf8(utf8)); }
    bool append(const QString& name, long long value);
    bool append(const QString& name, double value);
    bool append(const QString& name, bool value);
    bool append(const QString& name, const CHIntent* child, bool resetDefaults = true);
    bool append(const QString& name, const HSharedPtr& child, bool resetDefaults = true);

    // ---- Other member operations -------------------------------------------
    bool hasMember(const QString& name) const { return pr_findMember(name) != nullptr; }
    int type(const QString& name) const;        // type number, 0 when absent
    QStringList getMemberList() const;          // names in member order
    int memberCount() const { return m_members.size(); }
    bool removeMember(const QString& name);     // true when it existed
    long long lcount(const QString& name) const; // elements of any list member, -1 otherwise
    bool lremove(const QString& name, long long index);
    bool changeBasicToList(const QString& name); // scalar or child -> one-element list
    bool changeMemberToType(const QString& name, int typeNumber); // among bool/int/double/string
    // Adds the member with the fresh value of type `typeNumber` (false, 0.0,
    // an empty text or list; a new plain record for a child), or resets a
    // member of that type to it; false for a type outside the ten.
    bool addFreshMember(const QString& name, int typeNumber);
    HSharedPtr getTreePathHIntent(const QStringList& path) const; // child members only
    void addDefaultMembers();    // "h_id" -1, "attachable_id" -1, three empty strings (and "skunumber")
    void removeDefaultMembers();
    void enableActiveRecord();   // addDefaultMembers, then storable
    bool isActiveRecord() const { return m_activeRecord; }
    bool addPrimaryKey(const QString& name);
    QStringList getPrimaryKey() const { return m_primaryKeys; }
    void setName(const QString& name) { m_name = name; }
    QString getName() const { return m_name; }
    void setParent(CHIntent* parent) { mp_parent = parent; }
    CHIntent* getParent() const { return mp_parent; }
    void clearHIntent(); // no members, no name, no parent; storable flag and keys stay

    // The lookup under every accessor: the stored value, or null for an empty
    // or absent name. The pointer is valid until the members next change.
    QVariant* pr_findMember(const QString& name);
    const QVariant* pr_findMember(const QString& name) const;

    // ---- Copies -------------------------------------------------------------
    // Deep copy of the source into this record, adding to or replacing its
    // members: parent link, class name, storable flag and keys are taken; every
    // child is cloned and re-parented to this record.
    void copyHIntent(const CHIntent& source);
    // Copies members other than default members, "__attr" members and the
    // excluded names into the target; true when at least one was set.
    bool membersCopy(const HSharedPtr& target, const QStringList& exclude) const;
    static bool membersCopy(const HSharedPtr& source, const HSharedPtr& target, const QStringList& exclude);

    // ---- Class registry -----------------------------------------------------
    static void registerClass(const QString& name, const HSharedPtr& prototype);
    static HSharedPtr getRegisteredClass(const QString& name);
    static bool isClassRegistered(const QString& name);
    // A new record (caller owns it) of the class registered under `name`,
    // named `name`; for other names a plain record when createPlain, else null.
    static CHIntent* factory(const QString& name, bool createPlain);
    static void dumpRegisteredClasses();
    // Makes every prototype afresh (its class's instance): the options the
    // store was given since registration then hold for them too.
    static void renewRegisteredClasses();

    // ---- JSON form ----------------------------------------------------------
    // The text carries no class names and no element types: a nested object
    // reads back as a record named after its key (made through the registry),
    // an array of objects as a child list, any other array as a string list.
    // A double is written in %g notation with every digit it needs, so a
    // whole one below a million ("5") reads back as an integer and any other
    // keeps its kind and value; the string "null" in any case is written as
    // null and reads back as "null".
    QString toJsonFromHIntent() const; // compact, valid JSON, default members left out
    QString generateJson() const;
    static QString removeJSONSpecialCharacters(const QString& text); // JSON string escaping
    // The record of a JSON text (root class "anonymous"), or null when the
    // text is empty, does not parse, breaks a cap or its root is no object
    // with members. Never throws.
    static HSharedPtr toHIntentFromJson(const QString& text);
    static HSharedPtr toHIntentFromJsonObject(const Json::Value& value, const QString& className);

    // ---- XML forms (read only) --------------------------------------------------
    // Plain form (CHIntentXmlReader.cpp): the record tree of an XML file, or
    // null when the file is missing, cannot be read, is larger than
    // kMaxXmlBytes or is not well-formed up to the end of its root element.
    // With keepPrefixes a prefixed element is stored as "<prefix>:<name>".
    static HSharedPtr toHIntentFromNormalXMLFile(const QString& fileName, bool keepPrefixes = false);
    static HSharedPtr toHIntentFromNormalXML(const QString& text);
    // The root element of the reader's document in the plain form, or in
    // the typed form when `plain` is false; null when the reading failed.
    static HSharedPtr readXML(QXmlStreamReader& reader, bool plain = true, bool keepPrefixes = false);
    // Typed form (CHIntentTypedXmlReader.cpp): null for empty or blank text,
    // an empty file (the caller opens and closes it), and a failed reading.
    static HSharedPtr toHIntent(const QString& xml);
    static HSharedPtr toHIntent(const QFile& file);
    // One record of the typed form: the element named `elementName` whose
    // start tag is the current token or, with an empty name, the next start
    // element the reader meets. Null, with `error` set, when the reading fails.
    static HSharedPtr readHIntentNextNode(QXmlStreamReader& reader, const QString& elementName, bool& error);

    // ---- Object store: SQL layout (CHIntentLayout.cpp) -----------------------
    // One table per storable class, one column per member (member name, "_h_",
    // type suffix), a link table <class>_polymorphic for the children.
    static void initializeDataBase();
    bool createTable();
    int migrationCheck(QSharedPointer<CDBConnection>& conn); // 0 absent, 1 failure, 2 up to date
    QString makeColumnName(QString member, const QVariant* value = nullptr) const;
    QString makeColumnType(QString member, const QVariant* value = nullptr) const;
    static int stringToType(QString suffix);
    bool bindValue(QString member, int index, CDBStatement* stmt, const QVariant* value = nullptr) const;
    bool sqlTransaction(QSharedPointer<CDBConnection>& conn, bool begin);
    bool rollBack(QSharedPointer<CDBConnection>& conn);
    bool executeStatement(QSharedPointer<CDBConnection>& conn, QString sql, bool rollbackOnFailure);
    static QStringList getTableList();
    // Runs a statement written in class and member terms (CHIntentSqlQuery.cpp):
    // for each prototype's class C the whole words "C.member" become
    // "C.<column>" and "C.member|$|" "<column>". True when it ran.
    static bool executeSqlQuery(QString statement, HIntentList prototypes);

    // ---- Dropping tables and blanking columns (CHIntentDropTables.cpp) -------
    // Names from a command line only find their tables: every statement
    // names the table and columns as stored, quoted, and a stored name that
    // is not [A-Za-z_][A-Za-z0-9_]* is refused before any SQL.
    // Drops each named table (case ignored) with its link table, each pair in
    // one transaction; every name is tried; true when all were dropped.
    static bool dropTables(QStringList tables);
    // Carries out "<table>" (drop it with its link table) or
    // "<table>:<column>,<column>..." (set those columns to '' in every row),
    // in order, stopping at the first failure; true when all were done.
    static bool resetTables(QStringList arguments);
    // Drops the one table of that exact stored name; true when it went.
    static bool dropTable(QString table);
    // Sets the listed columns (exact stored names) of every row to ''.
    static bool resetColumns(QString table, QStringList columns);
    static QString createTabledotVariable(QString operand);
    bool checkActiveRecordCompliant();
    void resetActiveRecord();

    // ---- Object store: writing (CHIntentSave.cpp, CHIntentRemove.cpp) --------
    int save_internal(QSharedPointer<CDBConnection>& conn, int attachableId, QString attachableType);
    bool addToPolymorphicTable(QSharedPointer<CDBConnection>& conn, HSharedPtr& child,
                               QString parentClass, int parentId, QString memberName);
    int update_internal(QSharedPointer<CDBConnection>& conn, bool write, bool outermost);
    QMultiHash<int, QString> getChildsFromPolymorphic(QSharedPointer<CDBConnection>& conn,
                                                      QString childName, QString className,
                                                      int parentId);
    bool deleteChild(QSharedPointer<CDBConnection>& conn, int childId, QString childType,
                     QString childName, int parentId, QString parentClass);
    bool remove_internal(QSharedPointer<CDBConnection>& conn, bool outermost);
    // Removals by selection (CHIntentRemoveQuery.cpp): every stored record of
    // the class that the selection names is removed with its children and
    // link rows, in batches of at most 9999 until none is left; true then.
    static bool remove(QString className, QString member, QString value);
    static bool removeValuesInList(QString className, QString member, QStringList values);
    // Removes, in one transaction, every record of the prototype's class
    // that `query` (h_id, attachable_type, attachable_id; values bound to
    // ?1 ...) selects. False for an empty query, a connection that is not
    // open, a selected id not above 0, or a failed removal.
    static bool executeRemoveQuery(const HSharedPtr& prototype, QString query, QStringList binds = QStringList());

    // ---- Object store: finding (CHIntentFind.cpp, CHIntentJoin.cpp) ---------
    // Values of a selection travel beside its text and are bound as
    // parameters (?1, ?2 ...), never written into the SQL.
    static HIntentList find(QString className, bool& ok, QString condition, int offset, int limit,
                            QString orderBy, bool ascending);
    static HIntentList find(QString className, bool& ok, QStringList members, QStringList values,
                            int offset, int limit, QString orderBy, bool ascending);
    static HIntentList find(QString className, bool& ok, QString member, QString value, int offset,
                            int limit, QString orderBy, bool ascending);
    static HSharedPtr findOne(QString className, bool& ok, QStringList members, QStringList values);
    static HSharedPtr findOne(QString className, bool& ok, QString condition);
    static HSharedPtr findOne(QString className, bool& ok, QString member, QString value);
    static HIntentList all(QString className, bool& ok, int offset, int limit, QString orderBy,
                           bool ascending);
    // The stored records whose member holds one of the values.
    static HIntentList findValuesInList(QString className, bool& ok, QString member, QStringList values, int offset,
                                        int limit, QString orderBy, bool ascending);
    static bool isPresent(QString className, bool& ok, QStringList members, QStringList values);
    static bool isPresent(QString className, bool& ok, QString member, QString value);
    static int recordCount(QString className);
    static bool addAllElements(QString className, QStringList& list);
    static HIntentList find_internal(QString query, QStringList values, QString className, bool& ok);
    static HSharedPtr find_internal(HSharedPtr record, QString query, QStringList values, bool& ok);
    static bool isPresent_internal(QString query, QStringList values, bool& ok);
    QString sortOrderString(QString orderBy, bool ascending) const;
    QString makeSearchQuery(QStringList members, QStringList values, int offset, int limit,
                            QString orderBy, bool ascending, bool withAttachable,
                            QStringList& binds) const;
    QString makeSearchQuery(QString member, QString value, int offset, int limit, QString orderBy,
                            bool ascending, bool withAttachable, QStringList& binds) const;
    // The list form: the member's column IN the values, each bound.
    QString makeSearchQuery(QString member, QStringList values, int offset, int limit, QString orderBy,
                            bool ascending, bool withAttachable, QStringList& binds) const;
    QString makeConditionSearchQuery(QString condition, int offset, int limit, QString orderBy,
                                     bool ascending, QStringList& binds) const;
    static HIntentList join(QStringList items, bool& ok, QString condition, QString groupBy,
                            bool distinct, int offset, int limit);
    // The same, ordered by a "<class>.<member>" operand when one is given.
    static HIntentList join(QStringList items, bool& ok, QString condition, QString groupBy, QString orderBy,
                            bool distinct, int offset, int limit);

    // Type numbers of the registered member value types (set before main).
    static int m_hsharedptr_id;
    static int m_hintentlist_id;
    static int m_intlist_id;
    static int m_doublelist_id;
    static int m_boollist_id;

private:
    // One member: its name (unique, never empty) and its value.
    struct Member
    {
        QString name;
        QVariant value;
    };
    // Records with at least this many members keep a name index beside the
    // list; below it a scan (lengths first) is faster than hashing.
    static constexpr int kIndexFrom = 32;
    static constexpr int kFirstCapacity = 8; // members room made at the first one

    int indexOf(const QString& name) const;
    void rebuildIndex();
    void insertNew(const QString& name, QVariant&& value);
    // Steps shared by every setter: refuse an empty name, add when absent,
    // replace the same type, convert between the two numeric types, refuse
    // any other type.
    bool setValue(const QString& name, QVariant&& value);
    // The clone that a child setter stores: parent linked to this record,
    // fresh default members when asked and storable.
    HSharedPtr storedClone(const CHIntent* child, bool resetDefaults);
    template <class L>
    bool appendTo(const QString& name, int typeNumber, const typename L::value_type& element);
    template <class L>
    L listMember(const QString& name, int typeNumber, bool& ok) const;
    static void registerMetaTypes();

    struct JsonReading; // the state of one JSON read (CHIntentJsonReader.cpp)
    static bool fromJsonValue(JsonReading& in, CHIntent& record, bool fresh, const QString& key,
                              const Json::Value& value, int depth);
    static HSharedPtr fromJsonObject(JsonReading& in, const Json::Value& value, const QString& className,
                                     int depth);
    void writeJson(QString& out) const;

    struct XmlReading; // the state of one XML read (XmlReading.h)
    static HSharedPtr readNextNode(XmlReading& in, const QString& name, const QString& stored,
                                   const HSharedPtr& parent, bool& failed, int depth);
    static HSharedPtr readTypedRecord(XmlReading& in, bool& failed, int depth);
    static void readTypedMember(XmlReading& in, CHIntent& record, bool& failed, int depth);
    static void storeXmlElement(CHIntent& parent, const QString& name, const HSharedPtr& record,
                                const QString& text);

    QVector<Member> m_members;          // the members, in the order they were added
    QHash<QString, int> m_index;        // name -> position in m_members; kept only from kIndexFrom members
    CHIntent* mp_parent = nullptr;      // the holder of this record as a child; not owning; null for a root
    QString m_name;                     // class name; for a storable record also its table's name
    bool m_activeRecord = false;        // storable in its own table (enableActiveRecord)
    QStringList m_primaryKeys;          // names entered by addPrimaryKey; copied with the record

    static QHash<QString, HSharedPtr>* mp_registeredClasses; // class name -> prototype; never freed
};
