// The readers of the mount program's table: mount points by the third
// blank-separated field, and the USB listing as grep and cut gave it.
#include "MountTable.h"

#include <gtest/gtest.h>

// Lines end at a line feed or a carriage return, and fields are cut at single blanks, so two
// blanks in a row enclose an empty field. "a on  /z" splits into "a", "on", "" and "/z": the third
// is empty and the line gives no mount point. " a on /z" begins with an empty field, so its third
// is "on".
TEST(MountTable, MountPointsAreTheThirdFieldOfEachLine)
{
    struct Case { const char* name; QByteArray output; QStringList points; };
    const Case cases[] = {
        {"two mounts", "/dev/sda1 on / type ext4 (rw)\n/dev/sr1 on /vmfs/volumes/X type iso9660 (ro)\n",
         {"/", "/vmfs/volumes/X"}},
        {"carriage returns and empty lines", "\r\n\r\na on /x type t\r\rb on /y type t", {"/x", "/y"}},
        {"too few fields", "a on\nsingle\n\n", {}},
        {"double blank: an empty third field", "a on  /z\n", {}},
        {"leading blank shifts the fields", " a on /z\n", {"on"}},
        {"a tab is not a field separator", "a\ton\t/z type t\n", {"t"}},
        {"nothing", "", {}},
        {"UTF-8 mount point", "d on /vmfs/volumes/\xc3\xa9t\xc3\xa9 type t\n", {QString::fromUtf8("/vmfs/volumes/\xc3\xa9t\xc3\xa9")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountTable::mountPoints(c.output), c.points) << c.name;
}

// Here an empty field is kept and a blank follows each one, so "usb on" still adds a single blank
// to the listing. A line without a blank comes out whole, as cut does without -s.
TEST(MountTable, TheUsbListingKeepsCutsQuirks)
{
    struct Case { const char* name; QByteArray output; QString listing; };
    const Case cases[] = {
        {"two usb mounts among others",
         "/dev/sda1 on / type ext4 (rw)\n/dev/usb0 on /u0 type vfat (rw)\n/dev/usb1 on /u1 type vfat (rw)\n",
         "/u0 /u1 "},
        {"only lines holding usb, case-sensitive", "/dev/USB0 on /U0 type vfat\n", ""},
        {"two fields give an empty field", "usb on\n", " "},
        {"no blank gives the whole line", "usbstick\n", "usbstick "},
        {"no final line end", "x on /usb", "/usb "},
        {"a carriage return stays in its line", "a on /usb\r\n", "/usb\r "},
        {"nothing", "", ""},
    };
    // The case name is streamed into the failure message, since the loop shares one assertion
    // line.
    for (const Case& c : cases)
        EXPECT_EQ(MountTable::usbMountPoints(c.output), c.listing) << c.name;
}
