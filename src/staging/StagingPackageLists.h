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
    "zorb-fw-bios-u46-8.11.38-2.kzexe", "zorb-fw-sep-bp12-9.5.13-5.kzexe",
    "zorb-fw-nic-netxen-2.16.53-2.kzexe", "zorb-fw-psu-fw-5.16.63-3.kzexe",
    "zorb-fw-nic-mlx5-1.16.27-1.kzexe", "zorb-fw-hdd-sata-st8-8.9.91-4.kzexe",
    "zorb-fw-fc-qlogic-27-2.13.53-1.kzexe", "zorb-fw-smart-array-sw-1.6.98-3.kzexe",
    "zorb-fw-legacy-scsi-3.7.50-4.kzexe", "zorb-fw-bios-u46-8.11.38-2.kzexe",
    "zorb-fw-tape-lto9-9.3.73-3.kzexe", "zorb-fw-riser-fw-6.4.88-5.kzexe",
    "zorb-fw-pcie-switch-3.13.68-3.kzexe", "zorb-fw-hdd-sata-st8-8.9.91-4.kzexe",
    "zorb-fw-smart-array-sw-1.6.98-3.kzexe", "zorb-fw-cpld-sys-8.9.77-1.kzexe",
    "zorb-fw-fc-brocade-16-1.2.97-5.kzexe", "zorb-fw-ilo-vantor-7.10.59-5.kzexe",
    "zorb-fw-nic-e810-7.17.35-2.kzexe", "zorb-fw-nic-e810-7.17.35-2.kzexe",
    "zorb-fw-nic-qlogic-ql41-6.4.62-4.kzexe", "zorb-fw-tpm-fw-3.19.14-4.kzexe",
    "zorb-fw-sep-bp12-9.5.13-5.kzexe", "zorb-fw-me-fw-3.8.36-1.kzexe",
    "zorb-fw-ome-agent-6.12.29-2.kzexe", "zorb-fw-ssd-sata-mz7-8.18.58-1.kzexe",
    "zorb-fw-gpu-fw-a40-6.0.59-3.kzexe", "zorb-fw-raid-sactrl-e2-1.7.5-5.kzexe",
    "zorb-fw-ssd-sas-pm16-2.8.60-1.kzexe", "zorb-fw-fc-brocade-16-1.2.97-5.kzexe",
    "zorb-fw-nvme-pm17-6.10.88-3.kzexe", "zorb-fw-innovation-engine-4.0.62-5.kzexe",
    "zorb-fw-nic-netxen-2.16.53-2.kzexe", "zorb-fw-nic-netxen-2.16.53-2.kzexe",
    "zorb-fw-psu-fw-5.16.63-3.kzexe", "zorb-fw-gpu-fw-a40-6.0.59-3.kzexe",
    "zorb-fw-hdd-sas-al15-1.9.82-5.kzexe", "zorb-fw-nic-qlogic-ql41-6.4.62-4.kzexe",
    "zorb-fw-sashba-ah-8.2.21-4.kzexe", "zorb-fw-nic-intel-x7-2.17.12-3.kzexe",
    "zorb-fw-psu-fw-5.16.63-3.kzexe", "zorb-fw-raid-sactrl-p8-1.18.74-4.kzexe",
    "zorb-fw-riser-fw-6.4.88-5.kzexe", "zorb-fw-tape-lto9-9.3.73-3.kzexe",
    "zorb-fw-lom-i350-2.18.7-5.kzexe", "zorb-fw-sashba-ah-8.2.21-4.kzexe",
    "zorb-fw-tpm-fw-3.19.14-4.kzexe", "zorb-fw-fc-emulex-lpe-4.2.70-4.kzexe",
    "zorb-fw-gpu-fw-a40-6.0.59-3.kzexe", "zorb-fw-ssd-sata-mz7-8.18.58-1.kzexe",
    "zorb-fw-pcie-switch-3.13.68-3.kzexe", "zorb-fw-bios-u46-8.11.38-2.kzexe",
    "zorb-fw-bios-a55-3.7.10-5.kzexe", "zorb-fw-ssd-sas-pm16-2.8.60-1.kzexe",
    "zorb-fw-hdd-sas-al15-1.9.82-5.kzexe", "zorb-fw-ome-agent-6.12.29-2.kzexe",
    "zorb-fw-bios-a55-3.7.10-5.kzexe", "zorb-fw-lom-bcm5720-4.15.87-5.kzexe",
    "zorb-fw-cpld-sys-8.9.77-1.kzexe", "zorb-fw-lom-i350-2.18.7-5.kzexe",
    "zorb-fw-power-mgmt-2.5.19-2.kzexe", "zorb-fw-bios-a55-3.7.10-5.kzexe",
    "zorb-fw-legacy-scsi-3.7.50-4.kzexe", "zorb-fw-nvme-pm17-6.10.88-3.kzexe",
    "zorb-fw-nic-cx6-7.17.35-4.kzexe", "zorb-fw-raid-sactrl-p8-1.18.74-4.kzexe",
    "zorb-fw-fc-qlogic-27-2.13.53-1.kzexe", "zorb-fw-fc-brocade-16-1.2.97-5.kzexe",
    "zorb-fw-raid-sactrl-e2-1.7.5-5.kzexe", "zorb-fw-tpm-fw-3.19.14-4.kzexe",
    "zorb-fw-bpm-sc-4.11.12-5.kzexe", "zorb-fw-legacy-scsi-3.7.50-4.kzexe",
    "zorb-fw-nic-bcm57-6.4.50-1.kzexe", "zorb-fw-power-mgmt-2.5.19-2.kzexe",
    "zorb-fw-pcie-switch-3.13.68-3.kzexe", "zorb-fw-sashba-ah-8.2.21-4.kzexe",
    "zorb-fw-nic-qlogic-ql41-6.4.62-4.kzexe", "zorb-fw-nvme-bp-3.9.53-2.kzexe",
    "zorb-fw-bpm-sc-4.11.12-5.kzexe", "zorb-fw-ssd-sas-pm16-2.8.60-1.kzexe",
    "zorb-fw-ilo-vantor-7.10.59-5.kzexe", "zorb-fw-sas-hba-9500-1.18.15-2.kzexe",
    "zorb-fw-lom-bcm5720-4.15.87-5.kzexe", "zorb-fw-sas-hba-9500-1.18.15-2.kzexe",
    "zorb-fw-innovation-engine-4.0.62-5.kzexe", "zorb-fw-nic-cx6-7.17.35-4.kzexe",
    "zorb-fw-hdd-sata-st8-8.9.91-4.kzexe", "zorb-fw-nvme-bp-3.9.53-2.kzexe",
    "zorb-fw-innovation-engine-4.0.62-5.kzexe", "zorb-fw-ssd-sata-mz7-8.18.58-1.kzexe",
    "zorb-fw-me-fw-3.8.36-1.kzexe", "zorb-fw-nvme-pm17-6.10.88-3.kzexe",
    "zorb-fw-smart-array-sw-1.6.98-3.kzexe", "zorb-fw-power-mgmt-2.5.19-2.kzexe",
    "zorb-fw-hdd-sas-al15-1.9.82-5.kzexe", "zorb-fw-fc-emulex-lpe-4.2.70-4.kzexe",
    "zorb-fw-me-fw-3.8.36-1.kzexe", "zorb-fw-ome-agent-6.12.29-2.kzexe",
    "zorb-fw-nic-cx6-7.17.35-4.kzexe", "zorb-fw-nic-e810-7.17.35-2.kzexe",
};

constexpr int kOtherSystemPackageCount = 12;
constexpr const char* kOtherSystemPackages[kOtherSystemPackageCount] = {
    "zorb-win-nic-bcm57-6.1.28.exe", "zorb-win-nic-intel-x7-2.3.60.exe", "zorb-win-fc-qlogic-27-4.5.26.exe",
    "zorb-win-fc-emulex-lpe-8.9.78.exe", "zorb-win-raid-sactrl-p8-1.7.83.exe", "zorb-win-nvme-bp-6.1.84.exe",
    "zorb-win-tape-lto9-2.6.91.exe", "zorb-win-sep-bp12-4.7.22.exe", "zorb-win-bios-u46-7.5.11.exe",
    "zorb-win-ilo-vantor-7.7.51.exe", "zorb-win-psu-fw-2.2.21.exe", "zorb-win-cpld-sys-3.0.19.exe",
};

} // namespace StagingPackageLists
