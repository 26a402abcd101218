#pragma once
// What a Redfish request may show in a log: its link and its body, with every
// login and secret they carry replaced by "<********>". A body is masked by
// its JSON values, never by searching its text: a password may hold blanks,
// quotes, backslashes, "@", "/", ":" or any other character, and none of it
// may show.
#include <QString>

#include <optional>

// The URI with its login masked: what stands between "://" and the URI's
// last "@" becomes "<********>" (the login ends at the last "@", since a
// password may hold "@" unencoded). The scheme before "://" stays when it is
// a scheme name; any other text before "://" is masked with the login. A
// text without an "@" after its "://" is returned as it is.
QString maskUriLogin(const QString& uri);

// The body as it may be logged: the same JSON with the value of every member
// whose name speaks of a password, token, key or secret masked whole, and
// every string value that holds "://" masked by maskUriLogin. Nothing for a
// body that is not JSON (or is larger than 1 MiB, or nests deeper than 64
// levels): it cannot be masked by value, so it is not logged.
std::optional<QString> maskSecretsInBody(const QString& body);
