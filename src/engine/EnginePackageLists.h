#pragma once
// Values of this project's own that stand for the maker's package catalogue
// and for a text the deployment engine writes. They are made up for this
// project, as the maker is, and kept in this one header, which the program
// and the tests' fake engine both read; a production build replaces them
// with the maker's catalogue here.
//
//  - kEarlierToolPackages: the package file names of the program's earlier
//    releases that the patterns of the own-package rule do not catch; they
//    are never installed by an engine pass (rewrite and downgrade of the
//    program are blocked). Compared without regard to case.
//  - kStorageDriverPackages: the maker's storage (SATA) driver packages; a
//    verify pass that still finds only one of them to install counts as
//    having nothing left to install. Compared with regard to case.
//  - kSignatureValidationFailed: the engine's reason for a component whose
//    signature failed to validate, as it writes it into the failed
//    dependencies of its combined report. Compared without regard to case.
//
// Plain C strings, so that the fake engine needs nothing but this header.
namespace kavo_engine {

constexpr int kEarlierToolPackageCount = 12;
constexpr const char* kEarlierToolPackages[kEarlierToolPackageCount] = {
    "zorbkavo-esxi6.5-1.9.0-12.zip",    "zorbkavo-esxi6.7-1.9.0-12.zip",    "zorbkavo-esxi6.7-1.9.5-3.zip",
    "zorbkavo-esxi7.0-2.0.0-7.zip",     "zorbkavo-esxi7.0-2.0.5-2.zip",     "zorbkavo-2.0.5.vib",
    "kavo-esxi7.0-2.1.0-9.zip",         "kavo-esxi7.0-2.1.5-4.zip",         "kavo-esxi7.0-2.2.0-11.zip",
    "kavo-esxi8.0-2.2.5-1.zip",         "kavo-esxi8.0-2.3.0-6.zip",         "kavo-esxi8.0-2.3.5-2.zip",
};

constexpr int kStorageDriverPackageCount = 12;
constexpr const char* kStorageDriverPackages[kStorageDriverPackageCount] = {
    "zorb-sata-ahci-esxi6.7-1.0.4-1.zip",  "zorb-sata-ahci-esxi7.0-1.1.0-3.zip",
    "zorb-sata-ahci-esxi7.0-1.1.2-1.zip",  "zorb-sata-ahci-esxi8.0-1.2.0-2.zip",
    "zorb-sata-ahci-esxi8.0-1.2.1-1.zip",  "zorb-sata-raid-esxi6.7-2.0.1-4.zip",
    "zorb-sata-raid-esxi7.0-2.1.0-2.zip",  "zorb-sata-raid-esxi7.0-2.1.3-1.zip",
    "zorb-sata-raid-esxi8.0-2.2.0-5.zip",  "zorb-sata-raid-esxi8.0-2.2.4-1.zip",
    "Zorb-SATA-Firmware-Tools-1.0.zip",    "Zorb-SATA-Firmware-Tools-1.1.zip",
};

constexpr const char* kSignatureValidationFailed =
    "Signature validation failed on this component. Download the component again from "
    "https://support.zorb.example/downloads and run the update once more.";

} // namespace kavo_engine
