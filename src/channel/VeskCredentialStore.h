#pragma once
// The process-wide stored credentials of the security layer. Only types 0,
// 1, 2 and 5 are ever stored, and the texts are always in the encoded form.
#include <cstdint>

namespace kavo_channel {

struct StoredCredentials
{
    uint32_t type = 0;        // VESK_CRED_*: 0 until VeskUseCredentials
    char* user = nullptr;     // encoded user name (type 5)
    char* password = nullptr; // encoded password (type 5)
};

const StoredCredentials& storedCredentials();
void clearStoredCredentials();
void clearPrivileges();

} // namespace kavo_channel
