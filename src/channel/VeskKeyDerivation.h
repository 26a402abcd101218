#pragma once
// The session key after an ECDHE agreement, the one step of the negotiation
// that the controller's firmware must compute to the same bytes.
#include <cstddef>
#include <cstdint>

namespace kavo_channel {

// Derives the 64 bytes of session key material (the AES-256-GCM key in the
// first 32, zero after them) from the shared secret z, a big-endian integer
// of any width: its leading zero bytes are dropped first, so that the secret
// counts in its minimal number of bytes. 0, or EACCES when hashing failed.
int deriveSessionKey(const uint8_t* z, size_t length, uint8_t* material);

} // namespace kavo_channel
