#pragma once
// A file of a unique, unguessable name in the program's private temporary
// folder (/var/tmp/kavo, 0700), for content that must pass through a file
// for a moment: created 0600 without following a link (mkostemp), never at a
// fixed name another local user could plant, and removed when the object
// goes, whatever the road out.
#include <QByteArray>
#include <QString>

class PrivateTempFile
{
public:
    // Creates "<private temporary folder>/<stem>.XXXXXX". When there is no
    // such folder or the file cannot be made, isOpen() is false and
    // path() names the template that failed.
    explicit PrivateTempFile(const QString& stem);
    ~PrivateTempFile();
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The file's absolute path.
    QString path() const { return m_path; }
    // Makes `data` the file's whole content; false when it cannot be
    // written whole.
    bool replaceContent(const char* data, qint64 size);

private:
    QString m_path;   // the file, or the template that could not be made
    int m_fd = -1;    // open for writing; -1 when none was made
};
