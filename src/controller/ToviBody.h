#pragma once
// The readers of the controller's answer bodies that the REST adapter uses:
// the document of a successful GET, the message ID of an error body, and a
// text member of a document read. The body readers start at the first "{" of
// the body and end at its end or at its first NUL byte (text the controller
// puts before the JSON is skipped). They never change the body, never throw
// and log no body.
#include "CHIntent.h"

#include <QByteArray>
#include <QString>

namespace ToviBody {

// The JSON part of a body as UTF-8 text; empty when the body holds no "{".
QString jsonPart(const QByteArray& body);

// The document of a GET answer: 0 with `document` set, 1 (document
// untouched) when the body holds no JSON object with members.
int readDocument(const QByteArray& body, HSharedPtr& document);

// The controller's message ID in an error body, the "MessageId" of the first
// element of "error"/"@Message.ExtendedInfo". True with `messageId` set when
// the body names one. Logs "No error details in response" for an empty
// detail list (or a JSON part that is empty), and "Vantor Error Msg ID is
// %1" once the first detail has been read.
bool readErrorMessageId(const QByteArray& body, QString& messageId);

// The member as the text the controller sent; empty when it is absent, of
// another kind (a number, a bool, an object) or a JSON null, which the
// object store keeps as the text "null".
QString textMember(const CHIntent& document, const QString& member);

} // namespace ToviBody
