/*
 * Keeps a private copy of the machine's SMBIOS table and answers questions about firmware, board,
 * chassis, TPM and reserved memory from it. Load fetches the copy, then walks it once to count the
 * records and note the first of each type. Lookups by type or handle go through IsValid, which
 * loads on first use. The getters read fields by byte offset through byteAt, wordAt and stringAt,
 * which turn a missing or short record into -1 or EmptyString. Records and strings handed out
 * point into the copy and last only as long as it does.
 */
#include "SMBIOS.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace zorbsrv {

const char* const SMBIOS::DevicePath = "/vmfs/devices/char/mem/smbios";
const char* const SMBIOS::EmptyString = "";
// Handed out in place of a missing UUID, so GetSystemUUID never returns null.
const uint8_t SMBIOS::EmptyGUID[16] = {};

// Built without loading, so constructing it does not open the device; the first lookup through
// IsValid does.
SMBIOS SMBios(false);

namespace {
// The device file starts with the 31-byte entry point; the table follows.
constexpr long kEntryPointSize = 31;
// The entry point and at least one byte of table.
constexpr long kMinDeviceSize = 32;
constexpr long kMaxDeviceSize = 65535;
// The legacy fallback scans the BIOS area for the entry point anchors.
constexpr uint64_t kBiosAreaAddress = 0xF0000;
// 64 KB, so the scan covers 0xF0000 to 0xFFFFF.
constexpr unsigned kBiosAreaSize = 0x10000;

// TPM status bits of byte 4 of the TPM record.
constexpr int kTpmEnabled = 1;
constexpr int kTpmDisabled = 2;
constexpr int kTpmMeasuringOptionRoms = 4;
constexpr int kTpmHidden = 8;
constexpr unsigned kModuleTypeTcm = 3;
} // namespace

SMBIOS::SMBIOS(bool load)
{
    if (load)
        Load();
}

SMBIOS::~SMBIOS()
{
    // Both blocks come from malloc or calloc, hence free. Record and string pointers handed out
    // earlier dangle from here on.
    free(table);
    free(index);
}

bool SMBIOS::Load()
{
    // Only success is remembered. After a failed load the count is still 0, so the next lookup
    // tries again.
    if (recordCount != 0)
        return true;
    LoadVMware();
    // Must follow the load, because the index holds pointers into the new table.
    CountRecordsAndCreateIndex();
    return recordCount != 0;
}

bool SMBIOS::IsValid()
{
    return recordCount != 0 || Load();
}

// Drops the old table, then tries the device and, only if that cannot be opened, physical memory.
// True does not prove that a table was kept, which is why Load judges by recordCount.
bool SMBIOS::LoadVMware()
{
    free(table);
    table = nullptr;
    length = 0;
    if (loadFromDevice())
        return true;
    return loadFromPhysicalMemory();
}

// True when the device file opened, whether or not it held an acceptable
// table: an open device is the only source, and a bad one is ignored.
bool SMBIOS::loadFromDevice()
{
    const int fd = open(DevicePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // A 32-byte file leaves a table of 1 byte, a 65535-byte file one of 65504.
    if (fstat(fd, &st) == 0 && st.st_size >= kMinDeviceSize && st.st_size <= kMaxDeviceSize) {
        const uint32_t size = static_cast<uint32_t>(st.st_size - kEntryPointSize);
        uint8_t* data = static_cast<uint8_t*>(malloc(size));
        if (!data) {
            close(fd);
            throw std::bad_alloc();
        }
        // A short read counts as a failure, so table never points to a partly filled block.
        if (pread(fd, data, size, kEntryPointSize) == static_cast<ssize_t>(size)) {
            table = data;
            length = size;
        } else {
            free(data);
        }
    }
    close(fd);
    return true;
}

// Finds the table through an entry point in the BIOS area, provided that area can be read. The
// first place where both anchors match decides: a zero length or address there ends the search.
bool SMBIOS::loadFromPhysicalMemory()
{
    ustl::vector<uint8_t> storage;
    storage.resize(kBiosAreaSize);
    const uint8_t* area = storage.data();
    if (!System::ReadPhysicalMemory(kBiosAreaAddress, storage.data(), kBiosAreaSize))
        return false;
    // The last byte used of an entry point is pos + 27, which the first bound keeps inside the
    // area.
    for (unsigned pos = 0; pos + 28 <= kBiosAreaSize && pos <= 65531; ++pos) {
        if (memcmp(area + pos, "_SM_", 4) != 0 || memcmp(area + pos + 16, "_DMI_", 5) != 0)
            continue;
        // The length is stored low byte first, so 0x34 0x12 reads as 0x1234. The address at 24 may
        // be unaligned, hence the memcpy.
        const uint16_t size = static_cast<uint16_t>(area[pos + 22] | (area[pos + 23] << 8));
        uint32_t address;
        memcpy(&address, area + pos + 24, 4);
        if (size == 0 || address == 0)
            return false;
        uint8_t* data = static_cast<uint8_t*>(malloc(size));
        if (!data)
            throw std::bad_alloc();
        if (!System::ReadPhysicalMemory(address, data, size)) {
            free(data);
            return false;
        }
        table = data;
        length = size;
        return true;
    }
    return false;
}

// Returns the address just past the record's strings, or null when the header, the formatted area
// or the closing pair of NULs does not fit in the table. A record of length 5 followed by "AB" and
// two NULs ends at p + 9. The walk and GetString rely on this check to stay inside the table.
const uint8_t* SMBIOS::recordEnd(const uint8_t* p) const
{
    const uint8_t* end = table + length;
    if (p + sizeof(SMBIOS_RECORD) > end)
        return nullptr;
    const uint8_t formatted = p[1];
    if (formatted < sizeof(SMBIOS_RECORD) || p + formatted > end)
        return nullptr;
    // The string set ends at the first pair of NULs after the formatted area
    // (an empty set is just the pair).
    for (const uint8_t* s = p + formatted; s + 1 < end; ++s) {
        if (s[0] == 0 && s[1] == 0)
            return s + 2;
    }
    return nullptr;
}

void SMBIOS::CountRecordsAndCreateIndex()
{
    if (!table)
        return;
    free(index);
    // One slot for each possible type, 0 to 255. calloc leaves the slots of absent types null,
    // which GetFirstRecordOfType passes on as "none".
    index = static_cast<const SMBIOS_RECORD**>(calloc(256, sizeof *index));
    if (!index)
        throw std::bad_alloc();
    recordCount = 0;
    const uint8_t* p = table;
    // The first record is checked here and later ones by _GetNextRecord, so the walk stops at the
    // first malformed record and nothing after it is counted or indexed.
    while (p && recordEnd(p)) {
        const auto* record = reinterpret_cast<const SMBIOS_RECORD*>(p);
        // Only the first record of a type is kept; further ones are reached by walking on from it.
        if (!index[record->type])
            index[record->type] = record;
        ++recordCount;
        p = reinterpret_cast<const uint8_t*>(_GetNextRecord(record));
    }
}

const SMBIOS_RECORD* SMBIOS::GetFirstRecordOfType(int type) const
{
    if (type < 0 || type > 255)
        return nullptr;
    // Without an index the result is the start of the table, whatever its type, so the callers
    // that walk on from here still compare the type.
    if (!index)
        return reinterpret_cast<const SMBIOS_RECORD*>(table);
    return index[type];
}

// Steps to the following record of any type. Null means the end of the table or a next record that
// does not fit, so a non-null result has passed recordEnd.
const SMBIOS_RECORD* SMBIOS::_GetNextRecord(const SMBIOS_RECORD* record) const
{
    if (!record)
        return nullptr;
    const uint8_t* next = recordEnd(reinterpret_cast<const uint8_t*>(record));
    if (!next || next >= table + length || !recordEnd(next))
        return nullptr;
    return reinterpret_cast<const SMBIOS_RECORD*>(next);
}

// n counts from 0 among the records of this type, in table order; null when there are not that
// many.
const SMBIOS_RECORD* SMBIOS::GetRecordByType(int type, unsigned n)
{
    if (!IsValid())
        return nullptr;
    for (const SMBIOS_RECORD* r = GetFirstRecordOfType(type); r; r = _GetNextRecord(r)) {
        // n goes down only on a type match, since && skips the second test otherwise. With n = 1
        // the first match lowers it to 0 and the second is returned.
        if (r->type == type && n-- == 0)
            return r;
    }
    return nullptr;
}

unsigned SMBIOS::CountRecordsByType(int type)
{
    return static_cast<unsigned>(GetRecordListByType(type).size());
}

// The list keeps table order and is empty when no table could be loaded. It holds pointers, not
// copies.
SmbiosRecordList SMBIOS::GetRecordListByType(int type)
{
    SmbiosRecordList list;
    if (!IsValid())
        return list;
    for (const SMBIOS_RECORD* r = GetFirstRecordOfType(type); r; r = _GetNextRecord(r)) {
        if (r->type == type)
            list.push_back(r);
    }
    return list;
}

const SMBIOS_RECORD* SMBIOS::GetRecordByHandle(uint16_t handle)
{
    if (!IsValid())
        return nullptr;
    for (auto* r = reinterpret_cast<const SMBIOS_RECORD*>(table); r; r = _GetNextRecord(r)) {
        // A record too short for the word gives -1, which no 16-bit handle equals.
        if (wordAt(r, 2) == handle)
            return r;
    }
    return nullptr;
}

SmbiosRecordList SMBIOS::GetVersionRecordListByFirmwareType(uint16_t firmwareType)
{
    SmbiosRecordList list;
    const SmbiosRecordList all = GetRecordListByType(SMBIOS_TYPE_OEM_FIRMWARE_VERSION);
    for (size_t i = 0; i < all.size(); ++i) {
        // The word at offset 4 says which firmware the record describes. Here too -1 for a short
        // record matches no firmware type.
        if (wordAt(all[i], 4) == firmwareType)
            list.push_back(all[i]);
    }
    return list;
}

const SMBIOS_RECORD* SMBIOS::GetVersionRecordByFirmwareType(uint16_t firmwareType, unsigned n)
{
    const SmbiosRecordList list = GetVersionRecordListByFirmwareType(firmwareType);
    return n < list.size() ? list[n] : nullptr;
}

unsigned SMBIOS::CountVersionRecordsByFirmwareType(uint16_t firmwareType)
{
    return static_cast<unsigned>(GetVersionRecordListByFirmwareType(firmwareType).size());
}

// Finds a string by its number, counted from 1 in the set behind the formatted area; 0 stands for
// no string. With "A" and "BC" in the set, number 2 skips two bytes and returns "BC", and number 3
// gives EmptyString. The record must lie in this object's table.
const char* SMBIOS::GetString(const SMBIOS_RECORD* record, unsigned number) const
{
    if (!record || number == 0)
        return EmptyString;
    // Records handed out were checked by the walk: the string set closes
    // inside the table.
    const uint8_t* end = recordEnd(reinterpret_cast<const uint8_t*>(record));
    if (!end)
        return EmptyString;
    const char* s = reinterpret_cast<const char*>(record) + record->length;
    // end - 1 is the last NUL of the closing pair. The pair also makes sure that strlen stops
    // inside the record.
    while (reinterpret_cast<const uint8_t*>(s) < end - 1 && *s) {
        if (--number == 0)
            return s;
        s += strlen(s) + 1;
    }
    return EmptyString;
}

// Reads a byte of the formatted area. The -1 keeps a field the record is too short to have apart
// from one that holds 0.
int SMBIOS::byteAt(const SMBIOS_RECORD* record, unsigned offset) const
{
    if (!record || record->length <= offset)
        return -1;
    return reinterpret_cast<const uint8_t*>(record)[offset];
}

int SMBIOS::wordAt(const SMBIOS_RECORD* record, unsigned offset) const
{
    // Both bytes must lie in the formatted area, so a word at offset 5 needs a length of at least
    // 7.
    if (!record || record->length <= offset + 1)
        return -1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(record) + offset;
    return p[0] | (p[1] << 8);
}

// The byte at offset is a string number, not text. Both 0 and a missing byte give EmptyString, so
// callers can pass a null record.
const char* SMBIOS::stringAt(const SMBIOS_RECORD* record, unsigned offset) const
{
    const int number = byteAt(record, offset);
    return number > 0 ? GetString(record, static_cast<unsigned>(number)) : EmptyString;
}

// ---- TPM --------------------------------------------------------------------

int SMBIOS::tpmStatusBits()
{
    // A missing record reads as no bits set, so IsTPMEnabled and IsTPMDisabled can both be false.
    const int bits = byteAt(first(SMBIOS_TYPE_OEM_TPM_STATUS), 4);
    return bits < 0 ? 0 : bits;
}

bool SMBIOS::IsTPMEnabled() { return tpmStatusBits() & kTpmEnabled; }
// Either state bit shows that a module is present. The hidden bit alone does not: 8 & 3 is 0.
bool SMBIOS::IsTPMInstalled() { return tpmStatusBits() & (kTpmEnabled | kTpmDisabled); }
bool SMBIOS::IsTPMDisabled() { return tpmStatusBits() & kTpmDisabled; }
bool SMBIOS::IsTPMMeasuringOptionROMs() { return tpmStatusBits() & kTpmMeasuringOptionRoms; }
bool SMBIOS::IsTPMHidden() { return tpmStatusBits() & kTpmHidden; }
unsigned SMBIOS::GetTPMStatus() { return static_cast<unsigned>(tpmStatusBits()); }

unsigned SMBIOS::GetTPMType()
{
    // The type is the low four bits of byte 6, so 0x23 gives 3, which IsTCMInstalled accepts. A
    // missing byte gives 0.
    const int type = byteAt(first(SMBIOS_TYPE_OEM_TPM_STATUS), 6);
    return type < 0 ? 0 : static_cast<unsigned>(type & 0x0F);
}

bool SMBIOS::IsTCMInstalled() { return GetTPMType() == kModuleTypeTcm; }

// ---- Firmware ---------------------------------------------------------------

const char* SMBIOS::GetRomVendor() { return stringAt(first(SMBIOS_TYPE_BIOS_INFO), 4); }
const char* SMBIOS::GetRomFamily() { return stringAt(first(SMBIOS_TYPE_BIOS_INFO), 5); }
const char* SMBIOS::GetRomDate() { return stringAt(first(SMBIOS_TYPE_BIOS_INFO), 8); }

// Maps the -1 of a missing field to 0, so callers cannot tell it from a stored 0.
static unsigned orZero(int value) { return value < 0 ? 0 : static_cast<unsigned>(value); }

unsigned SMBIOS::GetRomMajorVersion() { return orZero(byteAt(first(SMBIOS_TYPE_BIOS_INFO), 20)); }
unsigned SMBIOS::GetRomMinorVersion() { return orZero(byteAt(first(SMBIOS_TYPE_BIOS_INFO), 21)); }
unsigned SMBIOS::GetEcMajorVersion() { return orZero(byteAt(first(SMBIOS_TYPE_BIOS_INFO), 22)); }
unsigned SMBIOS::GetEcMinorVersion() { return orZero(byteAt(first(SMBIOS_TYPE_BIOS_INFO), 23)); }

ustl::string SMBIOS::GetRomVersionString()
{
    // The system ROM's version record reads like "v2.52 05/14/2020".
    const char* text = stringAt(GetVersionRecordByFirmwareType(SMBIOS_FW_SYSTEM_ROM, 0), 7);
    // The length test comes first so that positions 2 and 5 exist. The example yields "2.52"; a
    // text such as "v12.34 " fails at position 2 and falls through to the BIOS record.
    if (strlen(text) >= 6 && text[0] == 'v' && text[2] == '.' && text[5] == ' ')
        return ustl::string(text + 1, text + 5);
    const SMBIOS_RECORD* bios = first(SMBIOS_TYPE_BIOS_INFO);
    const int major = byteAt(bios, 20);
    // Length 22 guarantees the minor version at byte 21. Major 2 and minor 5 give "2.05"; a major
    // of 0 or 255 gives an empty string.
    if (bios && bios->length >= 22 && major >= 1 && major <= 254)
        return ustl::string::Format("%d.%02d", major, byteAt(bios, 21));
    return ustl::string();
}

// ---- System, baseboard, chassis ---------------------------------------------

const char* SMBIOS::GetSystemManufacturer() { return stringAt(first(SMBIOS_TYPE_SYSTEM_INFO), 4); }
const char* SMBIOS::GetSystemProductName() { return stringAt(first(SMBIOS_TYPE_SYSTEM_INFO), 5); }
const char* SMBIOS::GetSystemVersionString() { return stringAt(first(SMBIOS_TYPE_SYSTEM_INFO), 6); }
const char* SMBIOS::GetSystemSerialNumber() { return stringAt(first(SMBIOS_TYPE_SYSTEM_INFO), 7); }
// This field and the next lie behind the UUID; a record that ends before them gives EmptyString.
const char* SMBIOS::GetSystemSKU() { return stringAt(first(SMBIOS_TYPE_SYSTEM_INFO), 25); }
const char* SMBIOS::GetSystemFamily() { return stringAt(first(SMBIOS_TYPE_SYSTEM_INFO), 26); }

// Returns the 16 raw bytes at offsets 8 to 23 in table order, without swapping any, as a pointer
// into the table.
const uint8_t* SMBIOS::GetSystemUUID()
{
    const SMBIOS_RECORD* r = first(SMBIOS_TYPE_SYSTEM_INFO);
    if (!r || r->length < 8 + 16)
        return EmptyGUID;
    return reinterpret_cast<const uint8_t*>(r) + 8;
}

const char* SMBIOS::GetBaseBoardManufacturer() { return stringAt(first(SMBIOS_TYPE_BASEBOARD), 4); }
const char* SMBIOS::GetBaseBoardProduct() { return stringAt(first(SMBIOS_TYPE_BASEBOARD), 5); }
const char* SMBIOS::GetBaseBoardVersionString() { return stringAt(first(SMBIOS_TYPE_BASEBOARD), 6); }
const char* SMBIOS::GetBaseBoardSerialNumber() { return stringAt(first(SMBIOS_TYPE_BASEBOARD), 7); }
const char* SMBIOS::GetChassisManufacturer() { return stringAt(first(SMBIOS_TYPE_CHASSIS), 4); }
const char* SMBIOS::GetChassisSerialNumber() { return stringAt(first(SMBIOS_TYPE_CHASSIS), 7); }
const char* SMBIOS::GetChassisAssetTag() { return stringAt(first(SMBIOS_TYPE_CHASSIS), 8); }

// ---- The maker's OEM records --------------------------------------------------

const SMBIOS_RECORD* SMBIOS::GetOtherRomInfoRecord() { return first(SMBIOS_TYPE_OEM_OTHER_ROM_INFO); }
// GetOtherRomInfoRecord may return null; stringAt turns that into EmptyString, so these getters
// need no check.
const char* SMBIOS::GetOemRomName() { return stringAt(GetOtherRomInfoRecord(), 7); }
const char* SMBIOS::GetOemRomDate() { return stringAt(GetOtherRomInfoRecord(), 8); }
const char* SMBIOS::GetSystemId() { return stringAt(first(SMBIOS_TYPE_OEM_SYSTEM_ID), 4); }

unsigned SMBIOS::GetPlatformId()
{
    const SMBIOS_RECORD* r = first(SMBIOS_TYPE_OEM_SYSTEM_ID);
    // The ID fills bytes 5 and 6. A result of 0 means there is none, and GetPlatformIdString
    // relies on that.
    return r && r->length > 6 ? orZero(wordAt(r, 5)) : 0;
}

ustl::string SMBIOS::GetPlatformIdString()
{
    const unsigned id = GetPlatformId();
    // An ID of 0x219 gives "!0219".
    return id == 0 ? ustl::string() : ustl::string::Format("!%04X", id);
}

// A version record takes precedence, even when its string is empty; the other ROM record is asked
// only when there is none. GetPowerPICVersionString chooses in the same way.
const char* SMBIOS::GetBBDate()
{
    if (const SMBIOS_RECORD* r = GetVersionRecordByFirmwareType(SMBIOS_FW_BOOT_BLOCK, 0))
        return stringAt(r, 7);
    return stringAt(GetOtherRomInfoRecord(), 6);
}

const char* SMBIOS::GetPowerPICVersionString()
{
    if (const SMBIOS_RECORD* r = GetVersionRecordByFirmwareType(SMBIOS_FW_POWER_CONTROLLER, 0))
        return stringAt(r, 7);
    return stringAt(GetOtherRomInfoRecord(), 9);
}

// i counts from 0. The i-th CPLD version record is used if it exists; otherwise the other ROM
// record, whose bytes 22 to 27 hold six string numbers, hence the limits of 5 and 28.
const char* SMBIOS::GetCPLDName(int i)
{
    if (i < 0)
        return EmptyString;
    if (const SMBIOS_RECORD* r = GetVersionRecordByFirmwareType(SMBIOS_FW_CPLD, static_cast<unsigned>(i)))
        return stringAt(r, 6);
    const SMBIOS_RECORD* rom = GetOtherRomInfoRecord();
    if (i <= 5 && rom && rom->length >= 28)
        return stringAt(rom, 22 + static_cast<unsigned>(i));
    return EmptyString;
}

// Picks its source as GetCPLDName does, so name and version for the same i come from the same
// record.
unsigned SMBIOS::GetCPLDVersion(int i)
{
    if (i < 0)
        return 0;
    if (const SMBIOS_RECORD* r = GetVersionRecordByFirmwareType(SMBIOS_FW_CPLD, static_cast<unsigned>(i))) {
        // The version record stores the high byte first: 1 and 2 give 258. The words at 10 to 21
        // of the other ROM record are low byte first and go through wordAt.
        const int high = byteAt(r, 10), low = byteAt(r, 11);
        return high < 0 || low < 0 ? 0 : static_cast<unsigned>(high * 256 + low);
    }
    const SMBIOS_RECORD* rom = GetOtherRomInfoRecord();
    if (i <= 5 && rom && rom->length >= 28)
        return orZero(wordAt(rom, 10 + 2 * static_cast<unsigned>(i)));
    return 0;
}

ustl::string SMBIOS::GetSPSVersionString()
{
    const SMBIOS_RECORD* r = GetVersionRecordByFirmwareType(SMBIOS_FW_SPS, 0);
    // The version is four words in bytes 9 to 16, high byte first, so bytes 0x04 0x01 print as
    // "0401". The direct reads below depend on this length check.
    if (!r || r->length < 17)
        return ustl::string();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r);
    return ustl::string::Format("%04x.%04x.%04x.%04x", p[9] << 8 | p[10], p[11] << 8 | p[12], p[13] << 8 | p[14],
                                p[15] << 8 | p[16]);
}

ustl::vector<const uint8_t*> SMBIOS::GetReservedMemoryAreaList()
{
    ustl::vector<const uint8_t*> entries;
    const SmbiosRecordList records = GetRecordListByType(SMBIOS_TYPE_OEM_RESERVED_MEMORY);
    for (size_t k = 0; k < records.size(); ++k) {
        const SMBIOS_RECORD* r = records[k];
        const uint8_t* p = reinterpret_cast<const uint8_t*>(r);
        // Entries of 16 bytes follow the 4-byte header. A length of 36 gives two, and a remainder
        // shorter than 16 bytes is ignored.
        for (unsigned i = 0; r->length > 4 && i < (r->length - 4u) / 16; ++i)
            entries.push_back(p + 4 + 16 * i);
    }
    return entries;
}

// Returns the first entry whose leading four bytes equal the signature in either byte order, or
// null. The result points into the table at the signature itself.
const uint8_t* SMBIOS::GetReservedMemoryArea(uint32_t signature)
{
    const uint32_t reversed = __builtin_bswap32(signature);
    const ustl::vector<const uint8_t*> entries = GetReservedMemoryAreaList();
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint8_t* entry = entries[i];
        uint32_t value;
        // Entries need not be aligned for a 32-bit read, hence the copy.
        memcpy(&value, entry, 4);
        if (value == signature || value == reversed)
            return entry;
    }
    return nullptr;
}

// ---- System ----------------------------------------------------------------------

namespace System {

// Reports failure and leaves the buffer untouched, so loadFromPhysicalMemory returns before its
// scan.
bool ReadPhysicalMemory(uint64_t, void*, unsigned long)
{
    return false;
}

// This and the next function ask the shared SMBios object, so they use the same table as its other
// users.
bool IsTPMInstalled()
{
    return SMBios.IsTPMInstalled();
}

bool IsTPMEnabled()
{
    return SMBios.IsTPMEnabled();
}

} // namespace System
} // namespace zorbsrv
