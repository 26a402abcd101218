#pragma once
// The installation's fixed places the tests meet kavo at.
namespace kavotest {

constexpr const char* kKavoProgram = "/opt/kavo/bin/kavo";
constexpr const char* kKavoPidFile = "/var/run/kavod.pid";
// The staging folder the installation's defaults name.
constexpr const char* kStagingDirectory = "/var/tmp/kavo/stagingdirectory";
// The marker kavo leaves in each staging folder it makes or takes over.
constexpr const char* kStagingMarker = ".kavo-staging-directory";

} // namespace kavotest
