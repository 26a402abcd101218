#pragma once
// The host's SMBIOS structure table: loaded once from the ESXi SMBIOS device,
// indexed by record type, and read through typed getters (firmware, system,
// baseboard, chassis, and the maker's OEM records: ROM information, system
// identifier, firmware version records, reserved memory areas, TPM status).
//
// Every record pointer handed out lies inside the loaded table and stays valid
// for the life of the object; the record walk never reads past the table end,
// and no getter reads a field beyond its record's formatted area.
#include "ustl.h"

#include <cstdint>

namespace zorbsrv {

// Record types read by the getters.
enum SMBIOS_RECTYPE : uint8_t {
    SMBIOS_TYPE_BIOS_INFO = 0,
    SMBIOS_TYPE_SYSTEM_INFO = 1,
    SMBIOS_TYPE_BASEBOARD = 2,
    SMBIOS_TYPE_CHASSIS = 3,
    SMBIOS_TYPE_OEM_OTHER_ROM_INFO = 193,
    SMBIOS_TYPE_OEM_SYSTEM_ID = 195,
    SMBIOS_TYPE_OEM_FIRMWARE_VERSION = 216,
    SMBIOS_TYPE_OEM_TPM_STATUS = 224,
    SMBIOS_TYPE_OEM_RESERVED_MEMORY = 229,
};

// Firmware types of the OEM firmware version records (type 216).
enum SMBIOS_FWTYPE : uint16_t {
    SMBIOS_FW_SYSTEM_ROM = 1,
    SMBIOS_FW_BOOT_BLOCK = 3,
    SMBIOS_FW_POWER_CONTROLLER = 4,
    SMBIOS_FW_CPLD = 8,
    SMBIOS_FW_SPS = 9,
};

// The record header every SMBIOS structure starts with: type, length of the
// formatted area (header included) and handle; the string set follows the
// formatted area.
#pragma pack(push, 1)
struct SMBIOS_RECORD {
    uint8_t type;
    uint8_t length;
    uint16_t handle;
};
// Firmware information (type 0) and system information (type 1) headers.
struct SMBIOS_BIOS_INFO : SMBIOS_RECORD {};
struct SMBIOS_SYSTEM_INFO : SMBIOS_RECORD {};
// The maker's TPM status record (type 224): byte 4 holds the status bits.
struct SMBIOS_OEM_TPM_STATUS : SMBIOS_RECORD {};
#pragma pack(pop)

using SmbiosRecordList = ustl::vector<const SMBIOS_RECORD*>;

class SMBIOS
{
public:
    // The device file the ESXi host exposes the table through.
    static const char* const DevicePath;
    static const char* const EmptyString;     // the answer of a missing string
    static const uint8_t EmptyGUID[16];       // the answer of a missing UUID

    explicit SMBIOS(bool load = false);
    ~SMBIOS();
    SMBIOS(const SMBIOS&) = delete;
    SMBIOS& operator=(const SMBIOS&) = delete;

    // ---- Loading and lookup ------------------------------------------------
    bool Load();
    bool IsValid();
    bool LoadVMware();
    void CountRecordsAndCreateIndex();
    const SMBIOS_RECORD* GetFirstRecordOfType(int type) const;
    const SMBIOS_RECORD* _GetNextRecord(const SMBIOS_RECORD* record) const;
    const SMBIOS_RECORD* GetRecordByType(int type, unsigned n);
    unsigned CountRecordsByType(int type);
    SmbiosRecordList GetRecordListByType(int type);
    const SMBIOS_RECORD* GetRecordByHandle(uint16_t handle);
    const SMBIOS_RECORD* GetVersionRecordByFirmwareType(uint16_t firmwareType, unsigned n);
    unsigned CountVersionRecordsByFirmwareType(uint16_t firmwareType);
    SmbiosRecordList GetVersionRecordListByFirmwareType(uint16_t firmwareType);
    const char* GetString(const SMBIOS_RECORD* record, unsigned number) const;

    // ---- TPM ----------------------------------------------------------------
    bool IsTPMEnabled();
    bool IsTPMInstalled();
    bool IsTPMDisabled();
    bool IsTPMMeasuringOptionROMs();
    bool IsTPMHidden();
    unsigned GetTPMStatus();
    unsigned GetTPMType();
    bool IsTCMInstalled();

    // ---- Firmware (type 0) --------------------------------------------------
    const char* GetRomVendor();
    const char* GetRomFamily();
    const char* GetRomDate();
    unsigned GetRomMajorVersion();
    unsigned GetRomMinorVersion();
    unsigned GetEcMajorVersion();
    unsigned GetEcMinorVersion();
    ustl::string GetRomVersionString();

    // ---- System, baseboard, chassis ----------------------------------------
    const char* GetSystemManufacturer();
    const char* GetSystemProductName();
    const char* GetSystemVersionString();
    const char* GetSystemSerialNumber();
    const char* GetSystemSKU();
    const char* GetSystemFamily();
    const uint8_t* GetSystemUUID();
    const char* GetBaseBoardManufacturer();
    const char* GetBaseBoardProduct();
    const char* GetBaseBoardVersionString();
    const char* GetBaseBoardSerialNumber();
    const char* GetChassisManufacturer();
    const char* GetChassisSerialNumber();
    const char* GetChassisAssetTag();

    // ---- The maker's OEM records -------------------------------------------
    const SMBIOS_RECORD* GetOtherRomInfoRecord();
    const char* GetOemRomName();
    const char* GetOemRomDate();
    const char* GetSystemId();
    unsigned GetPlatformId();
    ustl::string GetPlatformIdString();
    const char* GetBBDate();
    const char* GetPowerPICVersionString();
    const char* GetCPLDName(int i);
    unsigned GetCPLDVersion(int i);
    ustl::string GetSPSVersionString();
    const uint8_t* GetReservedMemoryArea(uint32_t signature);
    ustl::vector<const uint8_t*> GetReservedMemoryAreaList();

private:
    // Byte `offset` of the record, or -1 when the record is missing or its
    // formatted area ends at or before `offset`.
    int byteAt(const SMBIOS_RECORD* record, unsigned offset) const;
    // Little-endian 16-bit field at `offset`, or -1 as byteAt.
    int wordAt(const SMBIOS_RECORD* record, unsigned offset) const;
    // The string whose number sits at `offset` (EmptyString when the record
    // or the field is missing).
    const char* stringAt(const SMBIOS_RECORD* record, unsigned offset) const;
    const SMBIOS_RECORD* first(int type) { return GetRecordByType(type, 0); }
    int tpmStatusBits();
    bool loadFromDevice();
    bool loadFromPhysicalMemory();
    // End of a complete record at p (past its string set), or null when the
    // record does not fit in the table.
    const uint8_t* recordEnd(const uint8_t* p) const;

    uint8_t* table = nullptr;             // the structure table; null when not loaded
    uint32_t length = 0;                  // table length in bytes
    uint32_t recordCount = 0;             // records found; non-zero means loaded
    const SMBIOS_RECORD** index = nullptr; // first record of each type (256), once indexed
};

// The process-wide instance, constructed at start without loading.
extern SMBIOS SMBios;

namespace System {
// Physical memory cannot be read on this platform: always false, the buffer
// untouched.
bool ReadPhysicalMemory(uint64_t address, void* buffer, unsigned long length);
bool IsTPMInstalled();
bool IsTPMEnabled();
} // namespace System

} // namespace zorbsrv
