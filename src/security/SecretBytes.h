#pragma once
// Key material and plaintext in memory: wiped before it is released, so that
// a freed buffer never holds a key or a password.
#include <QByteArray>
#include <QString>

#include <cstddef>

namespace kavo_security {

// Overwrites `length` bytes in a way the compiler may not drop.
void wipe(void* data, size_t length);
// Overwrites the text's bytes when this object alone holds them (a shared
// copy is not written through), then empties it.
void wipe(QByteArray& bytes);
void wipe(QString& text);

// A zero-filled buffer of fixed size that is wiped when it goes. A failed
// allocation leaves it invalid (data() null).
class SecretBytes
{
public:
    explicit SecretBytes(size_t size);
    ~SecretBytes();
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    bool valid() const { return m_data != nullptr; }
    unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    unsigned char* m_data;  // new[]; null when the allocation failed
    size_t m_size;          // bytes at m_data
};

} // namespace kavo_security
