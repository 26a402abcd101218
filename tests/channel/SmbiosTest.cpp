// The SMBIOS reader against tables built here and laid at the host's SMBIOS
// device path inside the sandbox.
#include "SMBIOS.h"
#include "SandboxPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <string>
#include <vector>

using zorbsrv::SMBIOS;

namespace {

// One SMBIOS record: the formatted area (header filled in by add) and its
// strings.
struct Record
{
    uint8_t type;
    std::vector<uint8_t> formatted;   // bytes 4 onwards of the formatted area
    std::vector<std::string> strings;
    uint16_t handle = 0;
};

// Lays records end to end in the SMBIOS layout. Both add and end return the builder, so calls can
// be chained; end goes last, and a table without it tests how the reader copes.
class TableBuilder
{
public:
    TableBuilder& add(const Record& r)
    {
        bytes.push_back(r.type);
        // The length covers the four header bytes but not the strings. It is a single byte, so
        // formatted may hold at most 251 bytes.
        bytes.push_back(static_cast<uint8_t>(4 + r.formatted.size()));
        // Low byte first, as SMBIOS stores its numbers.
        bytes.push_back(static_cast<uint8_t>(r.handle & 0xFF));
        bytes.push_back(static_cast<uint8_t>(r.handle >> 8));
        bytes.insert(bytes.end(), r.formatted.begin(), r.formatted.end());
        for (const std::string& s : r.strings) {
            bytes.insert(bytes.end(), s.begin(), s.end());
            bytes.push_back(0);
        }
        // A record without strings still ends in two zero bytes: this one and the terminator
        // below.
        if (r.strings.empty())
            bytes.push_back(0);
        bytes.push_back(0);
        return *this;
    }
    // Type 127 is the end-of-table record of SMBIOS.
    TableBuilder& end() { return add({127, {}, {}}); }
    // The device file: 31 bytes of entry point, then the table.
    QByteArray deviceFile() const
    {
        // The content of the entry point is mere filler; the table has to start at offset 31.
        QByteArray file(31, '\x5F');
        file.append(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        return file;
    }
    std::vector<uint8_t> bytes;
};

void layDevice(const QByteArray& content)
{
    // An absolute host path, which is why each test asks for the sandbox before it calls this.
    QDir().mkpath("/vmfs/devices/char/mem");
    QFile f(SMBIOS::DevicePath);
    // Truncating matters when one test lays several tables: a shorter one must not keep the tail
    // of the one before.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
}

// Formatted-area bytes (from offset 4) with a few fields set.
std::vector<uint8_t> area(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> fields)
{
    // Sizes and offsets count from the start of the record, header included, so both are shifted
    // by 4: area(7, {{4, 1}, {6, 3}}) gives the bytes 1, 0, 3. The size must be at least 4, and
    // at() throws for a field outside the area.
    std::vector<uint8_t> a(size - 4, 0);
    for (const auto& f : fields)
        a.at(f.first - 4) = f.second;
    return a;
}

// A host's table: firmware, system, the maker's ROM version and TPM records.
TableBuilder serverTable(uint8_t tpmBits)
{
    TableBuilder t;
    // String fields hold numbers counted from 1: bytes 4, 5 and 8 point to vendor, family and
    // date. Bytes 20 and 21 are the major and minor version, 2 and 5.
    t.add({0, area(24, {{4, 1}, {5, 2}, {8, 3}, {20, 2}, {21, 5}}), {"Zorb", "K46", "05/14/2020"}, 0x10});
    // Byte 6, the version string, stays 0, meaning that there is none.
    t.add({1, area(27, {{4, 1}, {5, 2}, {7, 3}, {25, 4}, {26, 5}}),
           {"Zorb", "Kestrel KS20", "SRV1234", "SKU-9", "Kestrel"}, 0x11});
    t.add({216, area(17, {{4, 1}, {6, 1}, {7, 2}}), {"System ROM", "v2.52 05/14/2020"}, 0x12});
    // Byte 4 carries the TPM state bits under test, byte 6 the type.
    t.add({224, area(7, {{4, tpmBits}, {6, 3}}), {}, 0x13});
    // Byte 4 points to the system id; bytes 5 and 6 are the platform id, low byte first, so 0x34,
    // 0x12 reads as 1234.
    t.add({195, area(7, {{4, 1}, {5, 0x34}, {6, 0x12}}), {"$7A5E"}, 0x14});
    return t.end();
}

} // namespace

TEST(Smbios, HostFirmwareFactsFromTheDevice)
{
    KAVO_REQUIRE_SANDBOX();
    layDevice(serverTable(1).deviceFile());
    SMBIOS smbios(true);
    ASSERT_TRUE(smbios.IsValid());
    EXPECT_STREQ(smbios.GetRomVendor(), "Zorb");
    EXPECT_STREQ(smbios.GetRomFamily(), "K46");
    EXPECT_STREQ(smbios.GetRomDate(), "05/14/2020");
    // Read from the BIOS record's own bytes, whereas the version string below is cut from "v2.52
    // 05/14/2020".
    EXPECT_EQ(smbios.GetRomMajorVersion(), 2u);
    EXPECT_EQ(smbios.GetRomMinorVersion(), 5u);
    EXPECT_EQ(smbios.GetRomVersionString(), "2.52");   // from the version record first
    EXPECT_STREQ(smbios.GetSystemManufacturer(), "Zorb");
    EXPECT_STREQ(smbios.GetSystemProductName(), "Kestrel KS20");
    EXPECT_STREQ(smbios.GetSystemSerialNumber(), "SRV1234");
    EXPECT_STREQ(smbios.GetSystemVersionString(), "");   // string number 0
    EXPECT_STREQ(smbios.GetSystemSKU(), "SKU-9");
    EXPECT_STREQ(smbios.GetSystemFamily(), "Kestrel");
    EXPECT_STREQ(smbios.GetBaseBoardProduct(), "");       // no such record
    EXPECT_EQ(smbios.GetPlatformIdString(), "!1234");
    EXPECT_STREQ(smbios.GetSystemId(), "$7A5E");
    EXPECT_EQ(smbios.GetRecordByHandle(0x13)->type, 224);
    EXPECT_EQ(smbios.GetTPMType(), 3u);
    EXPECT_TRUE(smbios.IsTCMInstalled());
}

TEST(Smbios, TpmStateBits)
{
    KAVO_REQUIRE_SANDBOX();
    // Bit 0 means enabled and bit 1 disabled; either one counts as installed. 12 sets neither, so
    // it must look like no TPM although the status byte is not zero.
    struct Case { uint8_t bits; bool enabled, installed, disabled; } cases[] = {
        {1, true, true, false}, {2, false, true, true}, {0, false, false, false}, {12, false, false, false},
    };
    for (const Case& c : cases) {
        layDevice(serverTable(c.bits).deviceFile());
        SMBIOS smbios(true);
        EXPECT_EQ(smbios.IsTPMEnabled(), c.enabled) << int(c.bits);
        EXPECT_EQ(smbios.IsTPMInstalled(), c.installed) << int(c.bits);
        EXPECT_EQ(smbios.IsTPMDisabled(), c.disabled) << int(c.bits);
        // The status is the raw byte, including bits that the other queries ignore.
        EXPECT_EQ(smbios.GetTPMStatus(), c.bits);
    }
    // The process-wide instance answers the host question.
    layDevice(serverTable(1).deviceFile());
    EXPECT_TRUE(zorbsrv::System::IsTPMEnabled());
    EXPECT_TRUE(zorbsrv::System::IsTPMInstalled());
}

TEST(Smbios, NoTpmRecordAndShortTpmRecord)
{
    KAVO_REQUIRE_SANDBOX();
    TableBuilder none;
    none.add({0, area(24, {{20, 2}, {21, 5}}), {}}).end();
    layDevice(none.deviceFile());
    SMBIOS a(true);
    EXPECT_FALSE(a.IsTPMEnabled());
    EXPECT_FALSE(a.IsTPMInstalled());
    EXPECT_EQ(a.GetTPMStatus(), 0u);
    // The minor version is padded to two digits: 2 and 5 give "2.05".
    EXPECT_EQ(a.GetRomVersionString(), "2.05");   // no version record: the BIOS record

    TableBuilder shortTpm;
    // Six bytes long, the record ends just before the type at byte 6. The state at byte 4 still
    // counts, while the type reads as 0 and must not be taken from the bytes that follow.
    shortTpm.add({224, area(6, {{4, 1}, {5, 3}}), {}}).end();
    layDevice(shortTpm.deviceFile());
    SMBIOS b(true);
    EXPECT_TRUE(b.IsTPMEnabled());
    EXPECT_EQ(b.GetTPMType(), 0u);
    EXPECT_FALSE(b.IsTCMInstalled());
}

TEST(Smbios, DeviceFileOfTheWrongSizeIsRefused)
{
    KAVO_REQUIRE_SANDBOX();
    const QByteArray good = serverTable(1).deviceFile();
    QByteArray huge = good;
    // Pads a good table to exactly 65536 bytes, so that its size is the sole reason for refusal.
    // The other content, 31 bytes, is an entry point with no table behind it.
    huge.append(QByteArray(65536 - good.size(), '\0'));
    for (const QByteArray& content : {QByteArray(31, 'x'), huge}) {
        layDevice(content);
        SMBIOS smbios(true);
        EXPECT_FALSE(smbios.IsValid()) << content.size();
        EXPECT_FALSE(smbios.IsTPMEnabled());
        EXPECT_STREQ(smbios.GetRomVendor(), "");
    }
    // A failed load is tried again on the next query.
    layDevice(good);
    SMBIOS later(false);
    EXPECT_TRUE(later.IsTPMEnabled());
}

TEST(Smbios, NoDeviceNeverReadsPhysicalMemory)
{
    KAVO_REQUIRE_SANDBOX();
    QFile::remove(SMBIOS::DevicePath);
    char buffer[16] = "untouched";
    // Must fail without touching the buffer, which the comparison below proves.
    EXPECT_FALSE(zorbsrv::System::ReadPhysicalMemory(0xF0000, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");
    SMBIOS smbios(true);
    EXPECT_FALSE(smbios.IsValid());
    // With no table loaded, queries give their empty value instead of failing.
    EXPECT_EQ(smbios.GetSystemUUID(), SMBIOS::EmptyGUID);
}

TEST(Smbios, RecordWalkAndStrings)
{
    KAVO_REQUIRE_SANDBOX();
    TableBuilder t;
    // Byte 4 tells the uses of type 216 apart: 8 marks a CPLD, 9 the record behind the SPS
    // version. Records of type 1 and 216 alternate to make the walk skip.
    t.add({216, area(17, {{4, 8}, {6, 1}, {10, 0x01}, {11, 0x02}}), {"CPLD A"}})
        .add({1, area(8, {{4, 1}}), {"one", "two"}})
        .add({216, area(17, {{4, 8}, {6, 1}, {10, 0x03}, {11, 0x04}}), {"CPLD B"}})
        .add({216, area(17, {{4, 9}, {9, 0}, {10, 1}, {11, 0}, {12, 2}, {13, 0xAB}, {14, 0xCD}, {16, 7}}), {}})
        .add({229, area(4 + 32, {{4, 'A'}, {5, 'B'}, {6, 'C'}, {7, 'D'}, {20, 'W'}, {21, 'X'}, {22, 'Y'}, {23, 'Z'}}), {}})
        .end();
    layDevice(t.deviceFile());
    SMBIOS smbios(true);
    ASSERT_EQ(smbios.CountRecordsByType(216), 3u);
    // The second record of a type skips the first, across other types.
    EXPECT_STREQ(smbios.GetCPLDName(1), "CPLD B");
    // Byte 10 is the high half and byte 11 the low one, the reverse of the table's usual order.
    EXPECT_EQ(smbios.GetCPLDVersion(0), 0x0102u);
    EXPECT_EQ(smbios.GetCPLDVersion(1), 0x0304u);
    // Four pairs from byte 9 on, high byte first: 00 01, 00 02, AB CD and 00 07, the last from
    // bytes 15 and 16.
    EXPECT_EQ(smbios.GetSPSVersionString(), "0001.0002.abcd.0007");
    const zorbsrv::SMBIOS_RECORD* system = smbios.GetRecordByType(1, 0);
    // Number 0 and numbers beyond the last string give an empty text, not a null pointer.
    EXPECT_STREQ(smbios.GetString(system, 0), "");
    EXPECT_STREQ(smbios.GetString(system, 2), "two");
    EXPECT_STREQ(smbios.GetString(system, 3), "");
    // The 32 bytes after the header hold two entries of 16 bytes, whose signatures start at bytes
    // 4 and 20.
    EXPECT_EQ(smbios.GetReservedMemoryAreaList().size(), 2u);
    uint32_t abcd, zyxw;
    // Copied as bytes, so the value matches the table's byte order on any host.
    memcpy(&abcd, "ABCD", 4);
    memcpy(&zyxw, "ZYXW", 4);
    EXPECT_NE(smbios.GetReservedMemoryArea(abcd), nullptr);
    // The table holds "WXYZ"; asking for "ZYXW" must find it as well.
    EXPECT_NE(smbios.GetReservedMemoryArea(zyxw), nullptr);   // byte-reversed signature
    EXPECT_EQ(smbios.GetReservedMemoryArea(0x12345678), nullptr);
}

TEST(Smbios, TruncatedTableEndsTheWalkInside)
{
    KAVO_REQUIRE_SANDBOX();
    TableBuilder t;
    // No end record follows, so the walk has to stop at the end of the data.
    t.add({1, area(8, {{4, 1}}), {"complete"}});
    std::vector<uint8_t> cut = {224, 7, 0, 0, 1, 0, 3, 'o', 'p', 'e', 'n'};   // string set never closed
    t.bytes.insert(t.bytes.end(), cut.begin(), cut.end());
    layDevice(t.deviceFile());
    SMBIOS smbios(true);
    ASSERT_TRUE(smbios.IsValid());
    EXPECT_STREQ(smbios.GetSystemManufacturer(), "complete");
    // The cut record has a full header and the enabled bit set, but its string set runs into the
    // end of the table. It is dropped as a whole, while the complete record before it stays
    // readable.
    EXPECT_EQ(smbios.GetRecordByType(224, 0), nullptr);
    EXPECT_FALSE(smbios.IsTPMEnabled());
}
