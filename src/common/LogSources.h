#pragma once
// The source names that log lines show in place of their file's own name.
// A log line names the file it comes from ("[CStageRoad.cpp:60]"), except
// for the files below: their lines carry the name of the unit they belong
// to, without extension ("[stopcommandexecutor:60]"), and the entry and the
// application object each keep one name across several files. KAVO_LOG
// looks its file up here while compiling, so every line of a file shows the
// same name, and a file that is split or renamed needs one row here.
#include "ConstexprText.h"

#include <type_traits>

namespace LogSources {

struct Entry
{
    const char* file;   // the file's base name, as it stands in the source tree
    const char* shown;  // what its log lines show (the logger keeps the part after the last '/')
};

constexpr Entry kTable[] = {
    {"zorbtools.cpp", "src/zorbtools"},
    {"ServiceRun.cpp", "src/zorbtools"},
    {"AutoMode.cpp", "src/zorbtoolsapplication"},
    {"OnDemandRun.cpp", "src/zorbtoolsapplication"},
    {"ProviderMigration.cpp", "src/zorbtoolsapplication"},
    {"ServicePolling.cpp", "src/zorbtoolsapplication"},
    {"CCommand.cpp", "src/command"},
    {"CCommandLineParser.cpp", "src/commandlineparser"},
    {"CCommandExecutor.cpp", "src/commandexecutor"},
    {"CCommandExecutorStatus.cpp", "src/commandexecutor"},
    {"CRegisterCommandExecutor.cpp", "src/registercommandexecutor"},
    {"CRegisterProviderCommandExecutor.cpp", "src/registerprovidercommandexecutor"},
    {"CStopCommandExecutor.cpp", "src/stopcommandexecutor"},
    {"CZorbToolsLinuxServiceManager.cpp", "src/zorbtoolslinuxservicemanager"},
    {"CSetCommandExecutor.cpp", "src/setcommandexecutor"},
    {"CSetCommandRules.cpp", "src/setcommandexecutor"},
    {"CSetCommandSetters.cpp", "src/setcommandexecutor"},
    {"CSetStagingDirectory.cpp", "src/setcommandexecutor"},
    {"CImportConfigCommandExecutor.cpp", "src/importconfigcommandexecutor"},
    {"CImportConfigFromFennicCommandExecutor.cpp", "src/importconfigfromfenniccommandexecutor"},
    {"CExportConfigCommandExecutor.cpp", "src/exportconfigcommandexecutor"},
    {"SettingsFileReader.cpp", "src/settingsfilereader"},
    {"SettingsFileWriter.cpp", "src/settingsfilewriter"},
    {"CGlobalCrypto.cpp", "src/cryptolibrary"},
};

// The part of `path` after its last '/'.
constexpr const char* baseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/')
            base = p + 1;
    return base;
}

// The row of the file at `path`, -1 for a file that shows its own name.
constexpr int rowOf(const char* path)
{
    const char* base = baseName(path);
    for (int i = 0; i < int(sizeof kTable / sizeof kTable[0]); ++i)
        if (constexprText::same(kTable[i].file, base))
            return i;
    return -1;
}

// `row` comes from rowOf(path) evaluated while compiling (see KAVO_LOG_SOURCE).
inline const char* shown(int row, const char* path)
{
    return row < 0 ? path : kTable[row].shown;
}

} // namespace LogSources

// The source name that the calling file's log lines show; the look-up runs
// while compiling, not for every entry.
#define KAVO_LOG_SOURCE \
    (LogSources::shown(std::integral_constant<int, LogSources::rowOf(__FILE__)>::value, __FILE__))
