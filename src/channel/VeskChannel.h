#pragma once
// The channel record, shared by the packet channel and its security layer.
#include "OmbraCi.h"
#include "Vesk.h"

#include <pthread.h>

#include <atomic>

#define VESK_SEC_CONTEXT_SIZE 128u

// Offsets in the 128-byte security context.
#define VESK_CTX_KEY 0u
#define VESK_CTX_SEND_NONCE 64u
#define VESK_CTX_SEND_COUNTER 72u
#define VESK_CTX_RECV_NONCE 80u
#define VESK_CTX_RECV_COUNTER 88u
#define VESK_CTX_TOKEN 96u

struct _VESK_CHANNEL
{
    uint32_t tag;            // "Chan" while valid; overwritten at close
    uint32_t purpose;        // CHANNELPURPOSE
    uint64_t sendCount;      // queue hints handed to the device layer
    uint64_t sendSize;
    uint64_t recvCount;
    uint64_t recvSize;
    uint32_t priority;       // handed to the device layer
    uint32_t recvTimeout;    // ms; from the process default at creation
    OmbraCiHandle* device;   // null while no device is open
    void* abortEvent;        // stored only
    pthread_mutex_t mutex;   // recursive: one preparation plus exchange at a time
    pthread_mutexattr_t mutexAttr;
    VESK_INIT_CALLBACK initCallback;
    void* initContext;
    bool securityEnabled;    // this channel seals its packets
    uint8_t* secContext;     // 128 bytes, in the same block as the record
    uint8_t* rawRecv;        // 4096: sealed packets as received
    uint8_t* sealedSend;     // 4096: sealed packets to send
    uint8_t* spare;          // 4096: opening into a small caller buffer
    bool negotiationPending; // set from negotiation start until it succeeds
    std::atomic<bool> needsReset; // set by busy, broken pipe, I/O errors, a lost device
    bool autoReset;          // 0 at creation
    // The thread preparing the channel, 0 when none. Only its own exchanges
    // (negotiation, login, init callback) go straight through; other threads
    // wait for the channel mutex.
    std::atomic<pthread_t> preparer;
    int channelNumber;       // -1 while no device is open
    struct _VESK_CHANNEL* prev; // process-wide channel list
    struct _VESK_CHANNEL* next;
};
