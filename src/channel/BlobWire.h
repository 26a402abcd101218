#pragma once
/*
 * The controller BLOB store's wire format, shared by the host library and the
 * controller simulator: command packet layouts, operation codes, the Redfish
 * operation's fields, the legacy listing, and the store's status words.
 * Offsets count from the first byte of the packet, header included; every
 * number is little-endian.
 */
#include "VeskWire.h"

/* ---- BLOB command (0x11C) ------------------------------------------------- */

#define BLOB_REQ_SIZE 4016u
#define BLOB_RSP_SIZE 4096u
#define BLOB_TIMEOUT_MS 30000
#define BLOB_REDFISH_TIMEOUT_MS 60000
#define BLOB_MAX_CHUNK 3820u              /* data bytes per write or read packet */
#define BLOB_MAX_READ_TOTAL 33554432u     /* a whole read is refused above 32 MiB */
#define BLOB_HEADER_SIZE 368u
#define BLOB_NAMESPACE_FIELD 16u          /* at most 15 characters */
#define BLOB_KEY_FIELD 32u                /* at most 31 characters */
#define BLOB_TAG_FIELD 64u                /* texts of at most 63 characters */

#define BLOB_OFF_OPERATION 8u
#define BLOB_OFF_NAMESPACE 12u
#define BLOB_OFF_KEY 28u

#define BLOB_OP_CREATE 1u
#define BLOB_OP_WRITE 2u
#define BLOB_OP_GETINFO 3u
#define BLOB_OP_READ 4u
#define BLOB_OP_DELETE 5u
#define BLOB_OP_FINALIZE 6u
#define BLOB_OP_REDFISH 7u

/* Create */
#define BLOB_CREATE_OFF_HEADER 60u
#define BLOB_CREATE_OFF_IF_NONE_MATCH 428u
/* Write */
#define BLOB_WRITE_OFF_IF_MATCH 60u
#define BLOB_WRITE_OFF_OFFSET 124u
#define BLOB_WRITE_OFF_LENGTH 128u
#define BLOB_WRITE_OFF_NEW_TAG 132u
#define BLOB_WRITE_OFF_DATA 196u
/* Read */
#define BLOB_READ_OFF_OFFSET 60u
#define BLOB_READ_OFF_LENGTH 64u
#define BLOB_READ_OFF_IF_MATCH 68u
/* Delete and Finalize */
#define BLOB_OFF_IF_MATCH 60u

/* Responses */
#define BLOB_INFO_RSP_OFF_LENGTH 12u
#define BLOB_INFO_RSP_OFF_HEADER 16u
#define BLOB_READ_RSP_OFF_COUNT 12u
#define BLOB_READ_RSP_OFF_DATA 16u

/* Header (368 bytes) */
#define BLOB_HDR_OFF_VERSION 0u
#define BLOB_HDR_OFF_CONTENT_TYPE 4u
#define BLOB_HDR_CONTENT_TYPE_FIELD 64u
#define BLOB_HDR_OFF_CONTENT_ENCODING 68u
#define BLOB_HDR_CONTENT_ENCODING_FIELD 32u
#define BLOB_HDR_OFF_ETAG 100u
#define BLOB_HDR_ETAG_FIELD 64u
#define BLOB_HDR_OFF_CREATOR 164u
#define BLOB_HDR_CREATOR_FIELD 64u
#define BLOB_HDR_OFF_SIXTH 228u
#define BLOB_HDR_SIXTH_FIELD 140u

/* ---- Redfish through the store (operation 7) ----------------------------- */

#define RF_BLOB_NAMESPACE "volatile"
#define RF_REQ_OFF_PLACEMENT 12u          /* 0 inline, 1 in a BLOB */
#define RF_REQ_OFF_RSP_NAMESPACE 16u
#define RF_REQ_OFF_RSP_KEY 32u
#define RF_REQ_OFF_INLINE_LENGTH 64u
#define RF_REQ_OFF_INLINE_TEXT 68u
#define RF_REQ_OFF_REQ_NAMESPACE 68u
#define RF_REQ_OFF_REQ_KEY 84u
#define RF_RSP_OFF_PLACEMENT 12u          /* 0 inline, else in the named BLOB */
#define RF_RSP_OFF_INLINE_LENGTH 16u
#define RF_RSP_OFF_INLINE_TEXT 20u

/* ---- Legacy listing (0x108) ---------------------------------------------- */

#define LBLOB_REQ_SIZE 80u
#define LBLOB_RSP_SIZE 4096u
#define LBLOB_OFF_OPERATION 8u            /* 7: list keys */
#define LBLOB_OFF_VALUE 10u               /* u16 25 */
#define LBLOB_OFF_NAMESPACE 16u           /* 12 bytes, at most 11 characters */
#define LBLOB_NAMESPACE_FIELD 12u
#define LBLOB_OFF_SEPARATOR 28u
#define LBLOB_OFF_INDEX 32u
#define LBLOB_RSP_OFF_COUNT 40u
#define LBLOB_RSP_OFF_KEYS 44u
#define LBLOB_OP_LIST 7u
#define LBLOB_VALUE 25u

/* ---- Store status words (u32 at offset 8) ---------------------------------
 * The host turns them into BLOB result codes: 100 gives 1, 101 gives 6, below
 * 200 unchanged, 200 and more minus 200. */
#define BLOB_STATUS_OK 0u
#define BLOB_STATUS_MORE 1u               /* listing: more keys follow */
#define BLOB_STATUS_FAILED 100u           /* malformed request, unknown operation */
#define BLOB_STATUS_BUSY 101u             /* the store is busy; ask again */
#define BLOB_STATUS_NOT_FOUND 203u        /* no such namespace or key */
#define BLOB_STATUS_EXISTS 204u           /* create refused by its if-none-match */
#define BLOB_STATUS_TAG_MISMATCH 205u     /* if-match differs from the entity tag */
#define BLOB_STATUS_FINALIZED 206u        /* the BLOB no longer takes writes */
#define BLOB_STATUS_OUT_OF_RANGE 207u     /* offset past the end, or a length too big */
#define BLOB_STATUS_NO_SPACE 208u         /* the BLOB would pass the store's size limit */

/* BLOB result codes of the host functions besides the mapped statuses. */
#define BLOB_RESULT_OK 0u
#define BLOB_RESULT_MISSING_ARGUMENT 2u
#define BLOB_RESULT_TRANSACTION_FAILED 65535u
