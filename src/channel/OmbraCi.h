#pragma once
/*
 * The device layer: finds the controller host driver's devices, opens one
 * exclusively and moves whole packets through it. Results are device status
 * numbers (OMBRACI_STATUS_*), which the packet channel maps to errno numbers.
 *
 * Where the driver is stood in for by SOCK_SEQPACKET sockets at the device
 * names, the layer connects instead of opening; nothing above it knows.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OMBRACI_STATUS_SUCCESS = 0,
    OMBRACI_STATUS_NO_DEVICE = 1,
    OMBRACI_STATUS_NO_MEMORY = 3,
    OMBRACI_STATUS_NO_CHANNEL = 12,
    OMBRACI_STATUS_BUSY = 20,
    OMBRACI_STATUS_TIMEOUT = 21,
    OMBRACI_STATUS_ACCESS_DENIED = 24,
    OMBRACI_STATUS_NOT_IMPLEMENTED = 31,
    OMBRACI_STATUS_IO_FAILED = 38,
    OMBRACI_STATUS_INVALID = 39,
};

typedef struct _OMBRACI_HANDLE OmbraCiHandle;

uint32_t OmbraCiInitialize(void* reserved);
void OmbraCiTerminate(void);
uint32_t OmbraCiCreate(void* reserved, OmbraCiHandle** out, uint64_t sendCount, uint64_t sendSize,
                       uint64_t recvCount, uint64_t recvSize, uint32_t priority);
uint32_t OmbraCiOpen(void* reserved, OmbraCiHandle** out);
uint32_t OmbraCiClose(OmbraCiHandle* handle);
long OmbraCiSend(OmbraCiHandle* handle, const void* packet, long length, uint32_t* status);
long OmbraCiRecv(OmbraCiHandle* handle, void* buffer, unsigned long length, uint32_t* status,
                 const uint32_t* timeout);
int OmbraCiGetChannelNumber(OmbraCiHandle* handle, uint32_t* status);

/* For tests and benchmarks outside the host sandbox: the printf pattern
 * (one %d) of the device names, in place of the host's; null restores it.
 * Takes effect at the next first OmbraCiInitialize. */
void OmbraCiSetDevicePattern(const char* pattern);

#ifdef __cplusplus
}
#endif
