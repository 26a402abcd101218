#pragma once
/*
 * The controller channel's wire format, shared by the host library and the
 * controller simulator so that both sides speak from one set of numbers:
 * packet header, command numbers, fixed sequence numbers, request and response
 * layouts, error codes, and the values that the controller's firmware fixes
 * (key-derivation label and context, signature scheme, command status codes).
 *
 * Every multi-byte field on the wire is little-endian. Offsets count from the
 * first byte of the packet, header included.
 */
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Packet header ------------------------------------------------------ */

#pragma pack(push, 1)
typedef struct _VESKHDR {
    uint16_t PktLen;   /* whole packet, header included; low 14 bits count */
    uint16_t Sequence; /* echoed by the response */
    uint16_t Command;  /* 0xFFFF in a response: error packet */
    uint8_t Service;   /* 0 controller commands, 17 active health; nonzero: never sealed */
    uint8_t Flags;     /* bit 0: sealed packet or security request */
} VESKHDR;
#pragma pack(pop)

#define VESK_HEADER_SIZE 8u
#define VESK_MAX_PACKET 4096u
#define VESK_PKTLEN_MASK 0x3FFFu
#define VESK_FLAG_SEALED 0x01u
#define VESK_SERVICE_CONTROLLER 0u
#define VESK_SERVICE_BLACKBOX 17u

/* ---- Command numbers ---------------------------------------------------- */

#define VESK_CMD_ERROR 0xFFFFu          /* response only */
#define VESK_CMD_GET_STATUS 0x0002u
#define VESK_CMD_LEGACY_FLASH 0x0050u
#define VESK_CMD_LOGIN 0x0078u
#define VESK_CMD_LEGACY_BLOB 0x0108u
#define VESK_CMD_BLOB 0x011Cu
#define VESK_CMD_CHECK_CREDENTIALS 0x0124u /* also the channel probe GetWendlInfo */
#define VESK_CMD_GET_OEM 0x0129u
#define VESK_CMD_GET_CERTIFICATE 0x0140u
#define VESK_CMD_KEY_AGREEMENT 0x0141u
#define VESK_CMD_PING 0x0FFFu
#define VESK_CMD_NUMBER_MASK 0x7FFFu /* bit 15 is ignored when classifying */

/* Fixed sequence numbers of the security requests and the ping. */
#define VESK_SEQ_STATUS 0xFF01u
#define VESK_SEQ_CHECK_CREDENTIALS 0xFF02u
#define VESK_SEQ_CERTIFICATE 0xFF03u
#define VESK_SEQ_KEY_AGREEMENT 0xFF04u
#define VESK_SEQ_LOGIN 0xFF05u
#define VESK_SEQ_PING 0xFFEEu

/* ---- Error packet ------------------------------------------------------- */

#define VESK_ERR_OFF_CODE 8u          /* u32, present when 12 bytes or more */
#define VESK_ERR_PACKET_SIZE 12u
#define VESK_ERR_ACCESS_DENIED 0xFFFF0004u /* security or a login is needed */
#define VESK_ERR_BAD_COMMAND 0xFFFF0001u   /* the controller's other refusal */

/* ---- Command status words (u32 at offset 8 of every response) ----------- */

#define VESK_STATUS_OK 0x00000000u
#define VESK_STATUS_FAILED 0x00000001u      /* generic failure */
#define VESK_STATUS_BAD_LOGIN 0x0000000Du   /* wrong user name or password */
#define VESK_STATUS_NOT_FOUND 0x00000002u   /* repository file unknown */
#define VESK_STATUS_BAD_REQUEST 0x00000003u /* malformed request */

#define VESK_OFF_STATUS 8u

/* ---- Status query (command 2) ------------------------------------------- */

#define VESK_STATUS_REQ_SIZE 8u
#define VESK_STATUS_RSP_SIZE 100u
#define VESK_STATUS_OFF_MINOR 16u
#define VESK_STATUS_OFF_MAJOR 17u
#define VESK_STATUS_OFF_DATE 18u  /* 4 bytes; bytes 20-21: u16 day<<1|month<<6|(year-1990)<<10 */
#define VESK_STATUS_OFF_KIND 68u
#define VESK_STATUS_OFF_GENERATION 71u
#define VESK_STATUS_OFF_SECURITY 72u

/* Security states. */
#define VESK_SECSTATE_PRODUCTION 3
#define VESK_SECSTATE_HIGH_SECURITY 4
#define VESK_SECSTATE_FIPS 5
#define VESK_SECSTATE_CNSA 6

/* ---- Certificate request (0x140) ---------------------------------------- */

#define VESK_CERT_REQ_SIZE 10u
#define VESK_CERT_RSP_SIZE 3602u
#define VESK_CERT_OFF_CERT_LEN 12u
#define VESK_CERT_OFF_CERT 14u
#define VESK_CERT_MAX_CERT 3072u
#define VESK_CERT_OFF_ECKEY_LEN 3086u
#define VESK_CERT_OFF_ECKEY 3088u
#define VESK_CERT_MAX_ECKEY 256u
#define VESK_CERT_OFF_SIG_LEN 3344u
#define VESK_CERT_OFF_SIG 3346u
#define VESK_CERT_MAX_SIG 256u

/* ---- Key agreement (0x141) ---------------------------------------------- */

#define VESK_KEX_REQ_SIZE 901u
#define VESK_KEX_RSP_SIZE 28u
#define VESK_KEX_OFF_KEY_LEN 8u
#define VESK_KEX_OFF_KEY 10u
#define VESK_KEX_MAX_KEY 256u
#define VESK_KEX_OFF_IV 266u
#define VESK_KEX_OFF_MATERIAL_LEN 284u
#define VESK_KEX_OFF_MATERIAL 286u
#define VESK_KEX_MAX_MATERIAL 598u
#define VESK_KEX_OFF_HOST_NONCE 884u
#define VESK_KEX_OFF_METHOD 900u
#define VESK_KEX_METHOD_RSA 0u
#define VESK_KEX_METHOD_ECDHE 1u
#define VESK_KEX_RSP_OFF_NONCE 12u /* 16 bytes: the controller's nonce block */

/* ---- Login (0x78) ------------------------------------------------------- */

#define VESK_LOGIN_REQ_SIZE 268u
#define VESK_LOGIN_RSP_SIZE 56u
#define VESK_LOGIN_OFF_USER 12u
#define VESK_LOGIN_OFF_PASSWORD 140u
#define VESK_LOGIN_FIELD 128u
#define VESK_LOGIN_RSP_OFF_PRIVILEGES 20u
#define VESK_LOGIN_RSP_OFF_TOKEN 24u
#define VESK_TOKEN_SIZE 32u

/* ---- Credential check (0x124) ------------------------------------------- */

#define VESK_CHECK_REQ_SIZE 8u
#define VESK_CHECK_RSP_SIZE 24u

/* ---- Sealing ------------------------------------------------------------ */

#define VESK_GCM_TAG_SIZE 16u
#define VESK_GCM_IV_SIZE 12u
#define VESK_SEAL_OVERHEAD (VESK_TOKEN_SIZE + VESK_GCM_TAG_SIZE) /* 48 */
#define VESK_MAX_SEALABLE (VESK_MAX_PACKET - VESK_SEAL_OVERHEAD) /* 4048 */

/* Key derivation after ECDHE: one block of a counter-mode KDF with
 * HMAC-SHA-512 keyed by SHA-384(Z). The label (8 characters) and the context
 * (14 characters) are the controller firmware's. */
#define VESK_KDF_LABEL "VESKSKEY"
#define VESK_KDF_CONTEXT "VantorHostChan"
#define VESK_KDF_LABEL_LEN 8u
#define VESK_KDF_CONTEXT_LEN 14u

/* The controller signs its ephemeral EC public key (the bytes as sent) with
 * its certificate's RSA key: RSASSA-PKCS1-v1_5 over SHA-512. The certificate
 * key is RSA-2048, so the RSA key field and the signature are 256 bytes. */
#define VESK_CONTROLLER_RSA_BITS 2048

/* ---- Repository download (GetOEM 0x129, sub-command 7) ------------------ */

#define VESK_OEM_REQ_SIZE 152u
#define VESK_OEM_RSP_SIZE 2088u
#define VESK_OEM_OFF_SUBCOMMAND 8u
#define VESK_OEM_OFF_OFFSET 16u
#define VESK_OEM_OFF_NAME 24u
#define VESK_OEM_NAME_FIELD 128u
#define VESK_OEM_RSP_OFF_LENGTH 24u
#define VESK_OEM_RSP_OFF_DATA 40u
#define VESK_OEM_CHUNK 2048u
#define VESK_OEM_SUB_REPOSITORY 7u

/* ---- Legacy text query (0x50) ------------------------------------------- */

#define VESK_LEGACY_REQ_SIZE 12u
#define VESK_LEGACY_RSP_SIZE 189u
#define VESK_LEGACY_SUBFUNCTION 4u
#define VESK_LEGACY_OFF_TEXT 66u

/* ---- Device stand-in ---------------------------------------------------- */

/* Device file names. In the stand-in, each is a SOCK_SEQPACKET socket. */
#define VESK_DEVICE_PATTERN "/vmfs/devices/char/vmkdriver/zorbvantor-d0ccb%d"
#define VESK_MAX_DEVICES 24

/* A socket device answers every connection with one byte before anything
 * else: 0 when the device is now this client's, or the errno of the refusal
 * (EBUSY held by another client, EACCES access refused), standing in for the
 * exclusive open of the character device. */
#define VESK_GRANT_OK 0u

/* ---- Little-endian helpers ---------------------------------------------- */

static inline uint16_t vesk_get16(const void* p)
{
    const uint8_t* b = (const uint8_t*)p;
    return (uint16_t)(b[0] | (b[1] << 8));
}
static inline uint32_t vesk_get32(const void* p)
{
    const uint8_t* b = (const uint8_t*)p;
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
static inline void vesk_put16(void* p, uint16_t v)
{
    uint8_t* b = (uint8_t*)p;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}
static inline void vesk_put32(void* p, uint32_t v)
{
    uint8_t* b = (uint8_t*)p;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(v >> 24);
}

/* ---- Status answer rules ------------------------------------------------ */

/* The controller generation of a status answer: by its kind byte up to kind
 * 5, else its generation byte (0 read as 3). */
static inline int vesk_status_generation(const uint8_t* rsp)
{
    const uint8_t kind = rsp[VESK_STATUS_OFF_KIND];
    if (kind < 4)
        return 1;
    if (kind == 4)
        return 2;
    if (kind == 5 || rsp[VESK_STATUS_OFF_GENERATION] == 0)
        return 3;
    return rsp[VESK_STATUS_OFF_GENERATION];
}
/* The security state of a status answer: controllers up to generation 4
 * know only production. */
static inline int vesk_status_security(const uint8_t* rsp)
{
    return vesk_status_generation(rsp) > 4 ? rsp[VESK_STATUS_OFF_SECURITY] : VESK_SECSTATE_PRODUCTION;
}

#ifdef __cplusplus
}
#endif
