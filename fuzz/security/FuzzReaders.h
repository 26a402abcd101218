#pragma once
// The entry of a fuzz target that drives several readers: the input's first
// byte picks one, the rest is that reader's input. Inputs over 64 KiB are
// skipped; the readers may use Qt, which wants its core application object.
#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kavofuzz {

using Reader = void (*)(const QByteArray&);

inline int runReader(const char* program, std::initializer_list<Reader> readers, const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    static int argc = 1;
    static QByteArray name(program);
    static char* argv[] = {name.data(), nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    readers.begin()[data[0] % readers.size()](bytes);
    return 0;
}

} // namespace kavofuzz
