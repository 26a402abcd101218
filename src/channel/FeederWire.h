#pragma once
/*
 * The controller's active-health feeder service wire format, shared by the
 * host library (BlackboxFeeder.cpp) and the controller simulator: one
 * fixed-size request and response packet per call. Offsets count from the
 * first byte of the packet, header included; every number is little-endian.
 */
#include "VeskWire.h"

#define FEEDER_REQ_SIZE 1008u
#define FEEDER_RSP_SIZE 592u
#define FEEDER_GROUP 2u                    /* the feeder group of the service */
#define FEEDER_NAME_FIELD 32u              /* 31 characters and the terminator */
#define FEEDER_DESCRIPTOR_SIZE 96u
#define FEEDER_MAX_DESCRIPTORS 960u        /* descriptor bytes per request */
#define FEEDER_MAX_RECORD 976u             /* record bytes per feeder and request */
#define FEEDER_ARRAY_FLAG 0x08000000u      /* a register flag: array feeders */

/* Every request */
#define FEEDER_OFF_GROUP 8u
#define FEEDER_OFF_FUNCTION 12u
#define FEEDER_OFF_HANDLE 16u              /* the feeder, where a request names one */

#define FEEDER_FN_REGISTER 1u
#define FEEDER_FN_UNREGISTER 2u
#define FEEDER_FN_SET_CODE 3u
#define FEEDER_FN_DESCRIBE 4u
#define FEEDER_FN_FILTER 5u
#define FEEDER_FN_LOG_DATA 6u
#define FEEDER_FN_LOG_ARRAY 7u
#define FEEDER_FN_LOG_FIELD 8u
#define FEEDER_FN_LOG_INSTANCE 9u
#define FEEDER_FN_LOG_STATIC 11u
#define FEEDER_FN_ALLOCATE_CLASS 13u

/* Every response */
#define FEEDER_RSP_OFF_RESULT 8u           /* i32: 0 success */
#define FEEDER_RSP_OFF_HANDLE 12u          /* register: the new feeder's handle */

/* Allocate class */
#define FEEDER_CLASS_OFF_NAME 20u
/* Register */
#define FEEDER_REG_OFF_NAME 16u
#define FEEDER_REG_OFF_CLASS 48u
#define FEEDER_REG_OFF_FLAGS 52u
#define FEEDER_REG_OFF_RECORD_SIZE 56u
#define FEEDER_REG_OFF_RESERVED 60u
/* Set code: the selector value is sent as it is, its meaning unknown */
#define FEEDER_CODE_OFF_SELECTOR 20u
#define FEEDER_CODE_SELECTOR 2u
#define FEEDER_CODE_OFF_CODE 28u
/* Describe */
#define FEEDER_DESC_OFF_KIND 20u
#define FEEDER_DESC_OFF_SIZE 24u
#define FEEDER_DESC_OFF_DATA 28u
#define FEEDER_KIND_CODE 2u
#define FEEDER_KIND_FIELD 3u
/* Log */
#define FEEDER_LOG_OFF_SIZE 20u
#define FEEDER_LOG_OFF_INSTANCE 24u
#define FEEDER_LOG_OFF_FIELD 28u
#define FEEDER_LOG_OFF_DATA 32u
