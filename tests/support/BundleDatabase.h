#pragma once
// "BaselineDB.pdb" files as the deployment engine writes them, in the object
// store's layout: CComponent rows (id, package file name) and CSWKey rows
// (the component they belong to, the key's expected path), written through
// SQLite's C interface; for the tests and the benchmark.
#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace kavotest {

struct BundleComponent
{
    std::string fileName;
    std::vector<std::string> keyPaths;   // one CSWKey row each
};

// false when the file could not be written; without `tables` the file holds
// an unrelated table only.
inline bool writeBundleDatabase(const QString& path, const std::vector<BundleComponent>& components,
                                bool tables = true)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!tables) {
        ok = ok && sqlite3_exec(db, "CREATE TABLE CUnrelated (h_id_h_LONGLONG INTEGER)", nullptr, nullptr, nullptr)
                       == SQLITE_OK;
    } else {
        ok = ok
             && sqlite3_exec(db,
                             "CREATE TABLE CComponent (h_id_h_LONGLONG INTEGER PRIMARY KEY, "
                             "attachable_id_h_LONGLONG INTEGER, component_file_name_h_STRING TEXT);"
                             "CREATE TABLE CSWKey (h_id_h_LONGLONG INTEGER PRIMARY KEY, "
                             "attachable_id_h_LONGLONG INTEGER, sw_key_expected_path_h_STRING TEXT)",
                             nullptr, nullptr, nullptr)
                    == SQLITE_OK;
        sqlite3_stmt* component = nullptr;
        sqlite3_stmt* key = nullptr;
        ok = ok
             && sqlite3_prepare_v2(db, "INSERT INTO CComponent VALUES (?, 0, ?)", -1, &component, nullptr) == SQLITE_OK
             && sqlite3_prepare_v2(db, "INSERT INTO CSWKey (attachable_id_h_LONGLONG, sw_key_expected_path_h_STRING) "
                                       "VALUES (?, ?)",
                                   -1, &key, nullptr)
                    == SQLITE_OK;
        for (size_t i = 0; ok && i < components.size(); ++i) {
            const sqlite3_int64 id = sqlite3_int64(i) + 1;
            sqlite3_bind_int64(component, 1, id);
            sqlite3_bind_text(component, 2, components[i].fileName.c_str(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(component) == SQLITE_DONE && sqlite3_reset(component) == SQLITE_OK;
            for (const std::string& path : components[i].keyPaths) {
                sqlite3_bind_int64(key, 1, id);
                sqlite3_bind_text(key, 2, path.c_str(), -1, SQLITE_TRANSIENT);
                ok = ok && sqlite3_step(key) == SQLITE_DONE && sqlite3_reset(key) == SQLITE_OK;
            }
        }
        sqlite3_finalize(component);
        sqlite3_finalize(key);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(db) == SQLITE_OK && ok;
}

} // namespace kavotest
