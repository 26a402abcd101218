/*
 * Drives write() in a loop until the block is used up.
 */
#include "DescriptorWrite.h"

#include <cerrno>
#include <unistd.h>

namespace kavo_io {

bool writeWhole(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return also counts as failure, since retrying it could loop forever.
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace kavo_io
