#include "SecretBytes.h"

#include <cstring>
#include <new>

namespace kavo_security {

void wipe(void* data, size_t length)
{
    // Unlike memset, never left out for a buffer that is about to go.
    if (data)
        explicit_bzero(data, length);
}

void wipe(QByteArray& bytes)
{
    if (bytes.isDetached())
        wipe(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void wipe(QString& text)
{
    if (text.isDetached())
        wipe(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

SecretBytes::SecretBytes(size_t size)
    : m_data(new (std::nothrow) unsigned char[size ? size : 1]()), m_size(m_data ? size : 0)
{
}

SecretBytes::~SecretBytes()
{
    wipe(m_data, m_size);
    delete[] m_data;
}

} // namespace kavo_security
