#pragma once
// PCI identifiers of the server maker's generation-10 management controller,
// as "lspci -p" prints them: four lower-case hexadecimal digits each.
//
// These are THIS PROJECT'S OWN VALUES, made up for it; they name no real
// vendor or device. The fake lspci of the host sandbox (tests/host/tools/lspci)
// prints the same four values. A build for the maker's servers changes them
// here and nowhere else.
#define KAVO_MAKER_PCI_VENDOR_ID "7a5e"            // the maker's PCI vendor id
#define KAVO_MAKER_VREL10_CONTROLLER_ID "1a10"     // its Vrel10 controller's device id
#define KAVO_MAKER_PCI_SUBSYSTEM_VENDOR_ID "7a5e"  // subsystem vendor id of that device
#define KAVO_MAKER_VREL10_SUBSYSTEM_ID "00a1"      // subsystem id of that device
