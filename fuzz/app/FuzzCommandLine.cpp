// The command-line parser on arbitrary text: it never crashes, an accepted
// command always has a whole record, and a masked text never shows a
// password value.
//
// The export command creates the folders of the path it is given; lines
// naming it are left out so that the fuzzer never writes to the disk.
#include "CCommandLineParser.h"
#include "NamespaceAccess.h"

#include <cstdint>
#include <cstdio>

// The parser keeps a namespace interface; nothing of the controller is asked.
CToviInterface& parserInterface()
{
    static kavotest::NamespaceAccess access;
    return access.tovi;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The SET value rules print their refusals; keep the fuzzer's output clean.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    // Upper-cased as the parser reads its keyword: "exportconf\u0131g" (dotless
    // i) is EXPORTCONFIG to it, yet no case-insensitive match finds it.
    if (text.toUpper().contains(QLatin1String("EXPORTCONFIG")))
        return 0;

    CCommandLineParser parser(parserInterface());
    const bool accepted = parser.parseCommandLine(text);
    const QSharedPointer<CHIntent> record = parser.getCommandHIntent();
    if (accepted != bool(record))
        __builtin_trap();
    if (record) {
        bool ok = false;
        record->gll("command_index", ok);
        if (!ok || !record->hasMember("parameters") || record->getName() != "command")
            __builtin_trap();
    }

    // Whatever follows "VANTORPASSWORD=" in a word is gone from the masked text.
    const QString masked = CCommand::maskedCommandText(text);
    for (const QString& word : masked.split(' ')) {
        const int equals = word.indexOf('=');
        if (equals >= 0 && word.left(equals).compare("VANTORPASSWORD", Qt::CaseInsensitive) == 0
            && word.mid(equals + 1) != "<********>")
            __builtin_trap();
    }
    return 0;
}
