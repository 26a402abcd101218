#pragma once
/*
 * The channel library's levelled debug print. It stays off until
 * _DebugPrintInitialize is called (this program never does), so the
 * library's diagnostics cost one flag test. The level argument carries the
 * level in its low 4 bits and the category in bits 8 to 13.
 *
 * Nothing that reaches this print may hold a user name, password, key,
 * token or logged data: callers pass only sizes, codes and handles.
 */
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

void _DebugPrintInitialize(const char* appId, const char* logFileName, const char* heading);
void _DebugPrintTerminate(void);
int _DebugPrintEnabled(int level);
int _DebugPrintSetMaxLevel(int category, int level);
void _DebugPrintDisableDebuggerOutput(void);
void _DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void _DebugPrintV(const char* format, va_list arguments);
void _DebugPrintHexDump(const void* data, unsigned long length);

#ifdef __cplusplus
}
#endif

/* Trace at a level: the format is evaluated only when the level is enabled. */
#define VESK_TRACE(level, ...)              \
    do {                                    \
        if (_DebugPrintEnabled(level))      \
            _DebugPrint(__VA_ARGS__);       \
    } while (0)
