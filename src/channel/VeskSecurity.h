#pragma once
/*
 * The channel's security layer: the controller's status (generation,
 * firmware version, security state), session-key negotiation (RSA key
 * transport, or ECDHE on P-384 with a counter-mode key derivation), login,
 * sealing and opening of packets with AES-256-GCM, and the process-wide
 * credentials with their encoded form and file.
 */
#include "Vesk.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Credential types. */
enum {
    VESK_CRED_DEFAULT = 0,
    VESK_CRED_NONE = 1,
    VESK_CRED_SYSTEM_SERVICE = 2,
    VESK_CRED_STORED = 3,
    VESK_CRED_PLAIN = 4,
    VESK_CRED_ENCODED = 5,
    VESK_CRED_CERTIFICATE = 6,
    VESK_CRED_SMART_CARD = 7,
};

/* The longest user name or password, in bytes, that the login request's
   fields hold (each keeps a terminating NUL). A longer one is refused, never
   cut: cut, it is a password nobody typed. */
#define VESK_CREDENTIAL_MAX_LENGTH (VESK_LOGIN_FIELD - 1u)

typedef struct _VESK_CREDENTIALS {
    uint32_t type;
    union {
        struct {
            char* pszUserName;
            char* pszPassword;
        } password;
        struct {
            void* pCertificate;
            uint32_t certificateSize;
            void* pPrivateKey;
            uint32_t privateKeySize;
        } certificate;
    } u;
} VESK_CREDENTIALS;

int VeskIsSecuritySupported(void);
int VeskIsSecurityRequired(void);
int VeskGetSecuritySupport(void);
void VeskDisableSecurity(void);
int VeskHasCredentials(void);
int VeskUseCredentials(const VESK_CREDENTIALS* credentials);
int VeskVerifyCredentials(void);
int VeskGetUserPrivileges(uint32_t* out);
int VeskLoadCredentialsFromFile(VESK_CREDENTIALS* credentials, const char* fileName);
int VeskSaveCredentialsToFile(const VESK_CREDENTIALS* credentials, const char* fileName);
void VeskFreeLoadedCredentials(VESK_CREDENTIALS* credentials);
char* EncodeCredentialData(const char* text);
char* DecodeCredentialData(const char* encoded);
void FreeCredentialDataBuffer(char* text);
void FreeCredentialData(VESK_CREDENTIALS* credentials);

/* Called by the packet channel. */
void VeskSec_Initialize(void);
void VeskSec_Terminate(void);
uint32_t VeskSec_GetContextSize(void);
int VeskSec_CreateChannel(HCHANNEL channel);
void VeskSec_CloseChannel(HCHANNEL channel);
int VeskSec_NegotiateEncryption(HCHANNEL channel);
int VeskSec_Authenticate(HCHANNEL channel);
bool VeskSec_ShouldEncryptPacket(const VESKHDR* packet);
int VeskSec_PrepareSendPacket(HCHANNEL channel, const VESKHDR* packet, int length, uint8_t* out,
                              uint32_t* outLength);
int VeskSec_ProcessRecvPacket(HCHANNEL channel, const uint8_t* raw, uint32_t rawLength, uint8_t* out,
                              uint32_t* length);

/* Fills out with bytes from the library's DRBG; 0 or an errno number. */
int VeskSec_Random(void* out, size_t length);
/* One random byte that is not zero, from the DRBG or, when that fails, from
   the kernel's generator; 0 or an errno number (EIO when neither answers). */
int VeskSec_RandomNonZeroByte(uint8_t* out);
/* A byte fill the compiler may not drop. */
void secure_memset(void* p, int value, size_t length);

#ifdef __cplusplus
}
#endif
