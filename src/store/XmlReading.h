#pragma once
// What one XML read keeps across the tree, for the plain and the typed
// reader (CHIntentXmlReader.cpp, CHIntentTypedXmlReader.cpp). Internal to
// the store.
#include "CHIntent.h"

#include <QVector>
#include <QXmlStreamReader>

#include <array>

struct CHIntent::XmlReading
{
    XmlReading(QXmlStreamReader& r, bool keep);

    QXmlStreamReader& reader;
    const bool keepPrefixes;        // plain form: prefixed names keep "<prefix>:"
    const bool reportErrors;        // print the reader's error per element it ends
    std::array<QString, 128> names; // the last name seen per slot, by a hash of the name
    QVector<QString> texts;         // per depth, the text gathered so far; keeps its room

    // The current token's local name; repeated names share one text.
    QString name();
    // The name the current element is stored under: `local`, or with keep
    // prefixes and a prefix "<prefix>:<local>".
    QString storedName(const QString& local) const;
    // Ends the reading of one element in failure: sets `failed` and, when
    // errors are reported and the reader has one, prints it. Every element
    // the error leaves open calls it on its way out. Null, for returning.
    HSharedPtr fail(bool& failed);
    // Reads on to the next start element; false, with `failed` set, when the
    // input ends or breaks first.
    bool toNextStartElement(bool& failed);
};
