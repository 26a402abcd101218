#pragma once
// The one initialisation vector of every AES-CBC call of the program, for
// both key sizes and both directions. It is not stored with the ciphertext:
// stored logins and the deployment engine, which decrypts its input file
// with it, rely on this value. Never change it.
namespace kavo_security {

constexpr unsigned char kAesInitVector[16] = {0x4b, 0x61, 0x76, 0x6f, 0x9e, 0x13, 0x52, 0xd7,
                                              0x08, 0xa1, 0x3c, 0x6e, 0xf2, 0x47, 0xb9, 0x15};

} // namespace kavo_security
