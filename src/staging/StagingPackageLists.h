#pragma once
// Package names of this project's own that stand for the maker's bundle
// catalogue, made up as the maker is and kept in this one header; a
// production build replaces them with the maker's catalogue here.
//
//  - kDefaultPackages: the self-extracting component packages that the
//    pre-copy stages besides every ".rpm" when no self-discovery list is
//    available and the engine is branded. 102 entries naming 40 distinct
//    packages: the catalogue lists a package once for each server family
//    it serves, so some names stand two or three times.
//  - kOtherSystemPackages: packages for another operating system (".exe")
//    that the copy after the dry run never stages. Compared without regard
//    to case.
namespace StagingPackageLists {

constexpr int kDefaultPackageCount = 102;
constexpr const char* kDefaultPackages[kDefaultPackageCount] = {
    "zorb-fw-cpld-sys-8.9.77-1.kzexe", "zorb-fw-riser-fw-6.4.88-5.kzexe",
    "zorb-fw-bios-k46-8.11.38-2.kzexe", "zorb-fw-sep-bp12-9.5.13-5.kzexe",
    "zorb-fw-nic-2p-10g-2.16.53-2.kzexe", "zorb-fw-psu-fw-5.16.63-3.kzexe",
    "zorb-fw-nic-2p-100g-1.16.27-1.kzexe", "zorb-fw-hdd-sata-8t-8.9.91-4.kzexe",
    "zorb-fw-fc-32g-2p-2.13.53-1.kzexe", "zorb-fw-raid-sw-1.6.98-3.kzexe",
    "zorb-fw-legacy-scsi-3.7.50-4.kzexe", "zorb-fw-bios-k46-8.11.38-2.kzexe",
    "zorb-fw-tape-18t-9.3.73-3.kzexe", "zorb-fw-riser-fw-6.4.88-5.kzexe",
    "zorb-fw-pcie-switch-3.13.68-3.kzexe", "zorb-fw-hdd-sata-8t-8.9.91-4.kzexe",
    "zorb-fw-raid-sw-1.6.98-3.kzexe", "zorb-fw-cpld-sys-8.9.77-1.kzexe",
    "zorb-fw-fc-16g-2p-1.2.97-5.kzexe", "zorb-fw-vantor-ctrl-7.10.59-5.kzexe",
    "zorb-fw-nic-4p-25g-7.17.35-2.kzexe", "zorb-fw-nic-4p-25g-7.17.35-2.kzexe",
    "zorb-fw-nic-2p-25g-6.4.62-4.kzexe", "zorb-fw-tpm-fw-3.19.14-4.kzexe",
    "zorb-fw-sep-bp12-9.5.13-5.kzexe", "zorb-fw-sysmgr-fw-3.8.36-1.kzexe",
    "zorb-fw-host-agent-6.12.29-2.kzexe", "zorb-fw-ssd-sata-4t-8.18.58-1.kzexe",
    "zorb-fw-gpu-fw-48g-6.0.59-3.kzexe", "zorb-fw-raid-sactrl-e2-1.7.5-5.kzexe",
    "zorb-fw-ssd-sas-3t-2.8.60-1.kzexe", "zorb-fw-fc-16g-2p-1.2.97-5.kzexe",
    "zorb-fw-nvme-6t-6.10.88-3.kzexe", "zorb-fw-platform-fw-4.0.62-5.kzexe",
    "zorb-fw-nic-2p-10g-2.16.53-2.kzexe", "zorb-fw-nic-2p-10g-2.16.53-2.kzexe",
    "zorb-fw-psu-fw-5.16.63-3.kzexe", "zorb-fw-gpu-fw-48g-6.0.59-3.kzexe",
    "zorb-fw-hdd-sas-2t-1.9.82-5.kzexe", "zorb-fw-nic-2p-25g-6.4.62-4.kzexe",
    "zorb-fw-sashba-ah-8.2.21-4.kzexe", "zorb-fw-nic-4p-10g-2.17.12-3.kzexe",
    "zorb-fw-psu-fw-5.16.63-3.kzexe", "zorb-fw-raid-sactrl-p8-1.18.74-4.kzexe",
    "zorb-fw-riser-fw-6.4.88-5.kzexe", "zorb-fw-tape-18t-9.3.73-3.kzexe",
    "zorb-fw-lom-4p-1g-2.18.7-5.kzexe", "zorb-fw-sashba-ah-8.2.21-4.kzexe",
    "zorb-fw-tpm-fw-3.19.14-4.kzexe", "zorb-fw-fc-64g-2p-4.2.70-4.kzexe",
    "zorb-fw-gpu-fw-48g-6.0.59-3.kzexe", "zorb-fw-ssd-sata-4t-8.18.58-1.kzexe",
    "zorb-fw-pcie-switch-3.13.68-3.kzexe", "zorb-fw-bios-k46-8.11.38-2.kzexe",
    "zorb-fw-bios-k55-3.7.10-5.kzexe", "zorb-fw-ssd-sas-3t-2.8.60-1.kzexe",
    "zorb-fw-hdd-sas-2t-1.9.82-5.kzexe", "zorb-fw-host-agent-6.12.29-2.kzexe",
    "zorb-fw-bios-k55-3.7.10-5.kzexe", "zorb-fw-lom-2p-1g-4.15.87-5.kzexe",
    "zorb-fw-cpld-sys-8.9.77-1.kzexe", "zorb-fw-lom-4p-1g-2.18.7-5.kzexe",
    "zorb-fw-power-mgmt-2.5.19-2.kzexe", "zorb-fw-bios-k55-3.7.10-5.kzexe",
    "zorb-fw-legacy-scsi-3.7.50-4.kzexe", "zorb-fw-nvme-6t-6.10.88-3.kzexe",
    "zorb-fw-nic-2p-200g-7.17.35-4.kzexe", "zorb-fw-raid-sactrl-p8-1.18.74-4.kzexe",
    "zorb-fw-fc-32g-2p-2.13.53-1.kzexe", "zorb-fw-fc-16g-2p-1.2.97-5.kzexe",
    "zorb-fw-raid-sactrl-e2-1.7.5-5.kzexe", "zorb-fw-tpm-fw-3.19.14-4.kzexe",
    "zorb-fw-bpm-sc-4.11.12-5.kzexe", "zorb-fw-legacy-scsi-3.7.50-4.kzexe",
    "zorb-fw-nic-2p-50g-6.4.50-1.kzexe", "zorb-fw-power-mgmt-2.5.19-2.kzexe",
    "zorb-fw-pcie-switch-3.13.68-3.kzexe", "zorb-fw-sashba-ah-8.2.21-4.kzexe",
    "zorb-fw-nic-2p-25g-6.4.62-4.kzexe", "zorb-fw-nvme-bp-3.9.53-2.kzexe",
    "zorb-fw-bpm-sc-4.11.12-5.kzexe", "zorb-fw-ssd-sas-3t-2.8.60-1.kzexe",
    "zorb-fw-vantor-ctrl-7.10.59-5.kzexe", "zorb-fw-sas-hba-16p-1.18.15-2.kzexe",
    "zorb-fw-lom-2p-1g-4.15.87-5.kzexe", "zorb-fw-sas-hba-16p-1.18.15-2.kzexe",
    "zorb-fw-platform-fw-4.0.62-5.kzexe", "zorb-fw-nic-2p-200g-7.17.35-4.kzexe",
    "zorb-fw-hdd-sata-8t-8.9.91-4.kzexe", "zorb-fw-nvme-bp-3.9.53-2.kzexe",
    "zorb-fw-platform-fw-4.0.62-5.kzexe", "zorb-fw-ssd-sata-4t-8.18.58-1.kzexe",
    "zorb-fw-sysmgr-fw-3.8.36-1.kzexe", "zorb-fw-nvme-6t-6.10.88-3.kzexe",
    "zorb-fw-raid-sw-1.6.98-3.kzexe", "zorb-fw-power-mgmt-2.5.19-2.kzexe",
    "zorb-fw-hdd-sas-2t-1.9.82-5.kzexe", "zorb-fw-fc-64g-2p-4.2.70-4.kzexe",
    "zorb-fw-sysmgr-fw-3.8.36-1.kzexe", "zorb-fw-host-agent-6.12.29-2.kzexe",
    "zorb-fw-nic-2p-200g-7.17.35-4.kzexe", "zorb-fw-nic-4p-25g-7.17.35-2.kzexe",
};

constexpr int kOtherSystemPackageCount = 12;
constexpr const char* kOtherSystemPackages[kOtherSystemPackageCount] = {
    "zorb-win-nic-2p-50g-6.1.28.exe", "zorb-win-nic-4p-10g-2.3.60.exe", "zorb-win-fc-32g-2p-4.5.26.exe",
    "zorb-win-fc-64g-2p-8.9.78.exe", "zorb-win-raid-sactrl-p8-1.7.83.exe", "zorb-win-nvme-bp-6.1.84.exe",
    "zorb-win-tape-18t-2.6.91.exe", "zorb-win-sep-bp12-4.7.22.exe", "zorb-win-bios-k46-7.5.11.exe",
    "zorb-win-vantor-ctrl-7.7.51.exe", "zorb-win-psu-fw-2.2.21.exe", "zorb-win-cpld-sys-3.0.19.exe",
};

} // namespace StagingPackageLists
