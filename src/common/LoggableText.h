#pragma once
// Texts from outside (the controller's links, message IDs, reasons and
// member values) as a log line may show them. The logger writes a message as
// it is given and a message with line breaks on several lines, so a text
// from outside that holds a CR or an LF would write a line of its own
// choosing, and a NUL would end the file for the tools that read it; and a
// controller that echoes a request's URI may echo a login with it. Every
// such text passes here on its way into a message.
#include <QString>

namespace LoggableText {

enum class Blanks { Kept, Escaped };

// The text with a login in it masked (CGlobal::maskUsernameAndPassword) and
// then every control character (U+0000 to U+001F, U+007F to U+009F) written
// as "%" and its code in two capital hexadecimal digits; with
// Blanks::Escaped each blank too, as a link shows it, where a blank would
// end the request line. Anything else stays as it is.
QString of(QString text, Blanks blanks = Blanks::Kept);

} // namespace LoggableText
