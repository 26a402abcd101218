#pragma once
/*
 * The controller channel library's active-health feeder functions. The audit
 * writer of the logger reaches the controller's active-health log through
 * them. Each request is one packet exchange over the library's single
 * blackbox channel, serialised by the library's recursive mutex; a failed
 * exchange on a channel that needs a reset is reset and repeated once.
 *
 * Every function answers -1 when the exchange fails or a parameter is
 * refused; otherwise the result word of the controller's reply, 0 meaning
 * success (InitializeBlackboxLibrary: non-zero means success).
 */
#ifdef __cplusplus
extern "C" {
#endif

/* Counts its callers; the first one creates the library's mutex and opens the
 * blackbox channel. Non-zero when the library holds an open channel. */
int InitializeBlackboxLibrary(void);

/* Lowers the caller count; at 0 the channel is closed and the mutex
 * destroyed. The count never goes below 0. */
void TerminateBlackboxLibrary(void);

/* Asks the controller for the number of the class named className (at most 31
 * characters are sent). The class number, or -1. */
int AllocateBlackboxClass(const char* className);

/* Registers a feeder of class classNumber (1 to 255). Bit 27 of flags must be
 * clear; recordSize must be more than 0. On 0 the controller's handle is
 * stored through handle. */
int RegisterBlackboxFeeder(const char* feederName, int classNumber, unsigned flags,
                           unsigned recordSize, unsigned* handle);

/* Unregisters feeder handle (non-zero). */
int UnregisterBlackboxFeeder(unsigned handle);

/* Selects code type codeType (0 to 255) for the records the feeder logs next. */
int SetBlackboxFeederCode(unsigned handle, int codeType);

/* Sends size bytes (a multiple of 96, at least 96) of code descriptors. */
int DescribeBlackboxCode(unsigned handle, unsigned size, const void* descriptors);

/* Sends size bytes (a multiple of 96, at least 96) of field descriptors.
 * 5 means the feeder handle is not valid. */
int DescribeBlackboxField(unsigned handle, unsigned size, const void* descriptors);

/* Sends one record of size bytes (at most 976, more is refused with -1) of
 * the feeder's current code type. */
int LogBlackboxData(unsigned handle, const void* data, unsigned size);

#ifdef __cplusplus
}
#endif
