#pragma once
// Qt's texts in test failures as text, not as gtest's byte dumps. In the
// global namespace, beside Qt's types, where gtest looks for them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{\"" << list.join("\", \"").toStdString() << "\"}";
}
