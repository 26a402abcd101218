#pragma once
// Writing a whole byte block to a file descriptor: write() may take only part
// of it, or be interrupted by a signal before it takes any.
#include <QByteArray>

namespace kavo_io {

// True when every byte was written; false at the first failing write (the
// bytes before it are written).
bool writeWhole(int fd, const QByteArray& bytes);

} // namespace kavo_io
