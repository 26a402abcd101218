#pragma once
/*
 * The packet channel: a reliable request-response exchange with the
 * controller over one device of the device layer, with sequence matching,
 * error packets, busy retries, receive time-outs, resets and re-creation of a
 * failed channel, the security hand-over (negotiation, login, sealing) and a
 * ping. Every function returns 0 or a Linux errno number; 84 (EILSEQ) while
 * the library is not started.
 */
#include "VeskWire.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _VESK_CHANNEL* HCHANNEL;

typedef enum _CHANNELPURPOSE {
    CHANNEL_PURPOSE_DEFAULT = 0,
    CHANNEL_PURPOSE_CREDENTIAL_CHECK = 1,
    CHANNEL_PURPOSE_STATUS_QUERY = 8,
} CHANNELPURPOSE;

#define VESK_NOT_STARTED 84 /* EILSEQ: library not started, command not executed */

typedef int (*VESK_INIT_CALLBACK)(HCHANNEL channel, void* context);

void VeskInitialize(void* reserved);
void VeskTerminate(void);
int VeskCreate(HCHANNEL* out);
int VeskCreateSpecial(HCHANNEL* out, CHANNELPURPOSE purpose);
int VeskClose(HCHANNEL channel);
int VeskPacketExchange(HCHANNEL channel, const VESKHDR* request, void* response, int responseLength);
int VeskPacketExchangeSpecifyTimeout(HCHANNEL channel, const VESKHDR* request, void* response,
                                     int responseLength, int RecvTimeout);
int VeskNeedsReset(HCHANNEL channel);
int VeskReset(HCHANNEL channel);
int VeskResetSpecial(HCHANNEL channel, int force);
int VeskResetAndVerify(HCHANNEL channel, int seconds);
int VeskPing(HCHANNEL channel);
int VeskSend(HCHANNEL channel, const VESKHDR* packet);
int VeskRecv(HCHANNEL channel, VESKHDR* buffer, int length);
int VeskRecvSpecifyTimeout(HCHANNEL channel, VESKHDR* buffer, int length, int RecvTimeout);
int VeskGetDefaultRecvTimeout(uint32_t* out);
int VeskSetDefaultRecvTimeout(int ms);
int VeskGetRecvTimeout(HCHANNEL channel, uint32_t* out);
int VeskSetRecvTimeout(HCHANNEL channel, int ms);
int VeskGetAutoReset(HCHANNEL channel, uint32_t* out);
int VeskSetAutoReset(HCHANNEL channel, uint32_t on);
void VeskSetAbortEvent(HCHANNEL channel, void* event);
int VeskSetInitCallback(HCHANNEL channel, VESK_INIT_CALLBACK callback, void* context);

/* The device-layer status mapped to errno, as the channel maps it (without the
 * side effects on a channel). */
int VeskStatusToErrno(uint32_t status);

#ifdef __cplusplus
}
#endif
