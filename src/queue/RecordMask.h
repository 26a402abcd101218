#pragma once
// A component's "configuration" is the Base64 text of a configuration file
// that may hold secrets: a record of the queued road reaches the log only in
// this form, every member of that name (any case, at any depth) masked.
#include "CHIntent.h"

#include <QString>

namespace RecordMask {

// The record's JSON text with every "configuration" member shown as "<********>".
QString loggable(const CHIntent& record);

} // namespace RecordMask
