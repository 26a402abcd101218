// Fake of the deployment engine (Mirel) for the host sandbox. kavo does not
// ship the engine: a bundle brings it. Tests copy this program into an engine
// folder as "x64/zorbmirel_bin_x64" (branded build) or "x64/mirel_bin_x64"
// (unbranded build) and script what it does under /fakehost/answers/mirel/
// (through tests/support/MirelScenario.h).
//
// It decrypts the input file on its own, with OpenSSL, so the program's
// encryption is checked by a second implementation of the form: the hex text
// of AES-128-CBC under the key read from standard input and the program's
// fixed initialisation vector, with a leading block of the pad value p and p
// pad bytes of value p at the end (none when the text fills whole blocks).
//
// "-v" (the version query):
//   answers/mirel/version       printed as it is (default "Mirel Manager 8.1.0")
//   answers/mirel/version.hang  present: the query never ends
//
// A pass ("-inputfileenc <file>" among the arguments), the n-th of the
// sandbox (n = 1, 2, ...):
//   1. reads one line from standard input: the key, which must be 32
//      lower-case hex digits;
//   2. decrypts the file and checks every line against the lines the engine
//      knows (see kKnownLines); anything else refuses the pass (exit 254);
//   3. records under /fakehost/log/mirel/run-<n>/: "args" (one per line),
//      "cwd", "env" (ZORBMIREL_ROOT= and MIREL_ROOT= lines, "unset" when
//      absent), "key", "plain" (the decrypted text byte for byte),
//      "inputmode" (octal rights of the file), "reportdir" (names in the
//      REPORTDIR folder as the run starts), "pid", "verdict" ("accepted" or
//      "refused: <why>") and "steps" (what the scenario did);
//   4. carries out answers/mirel/pass.<n>, or answers/mirel/pass, one step
//      a line ('#' starts a comment):
//        wait-listing         until /var/log/mirel is listed (the watcher polls)
//        exec FILE            FILE's content becomes this run's execution
//                             details report in /var/log/mirel (replaced whole),
//                             then waits until a reader has read it
//        exec-last FILE       the same without the wait (the last rewrite)
//        combined FILE [NAME] FILE copied into the REPORTDIR folder as NAME
//                             (default the build's "..._Combined_Report.xml")
//        install FILE         FILE copied to the build's install details report
//        sleep MS             real milliseconds
//        exit CODE            ends the pass with CODE (default: exit 0)
//        signal N             ends the pass by signal N
//        hang                 starts a child that sleeps (its pid in "child"),
//                             then never ends
//        exists PATH          "present PATH" or "absent PATH" in "steps"
//        service NAME MS      leaves a detached process whose command line
//                             starts with NAME (as the engine's service
//                             "zorbmirel_service_x64" or "mirel_service_x64"
//                             shows in ps), living MS milliseconds
//      Waits give up after 20 s and say so in "steps".
//      Report files may name the values the engine shares with the program
//      (EnginePackageLists.h): "@SIGNATURE_VALIDATION_FAILED@",
//      "@EARLIER_TOOL_PACKAGE_<i>@" and "@STORAGE_DRIVER_PACKAGE_<i>@"
//      (i from 0) are written as those values.
#include "AesInitVector.h"
#include "EnginePackageLists.h"

#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kAnswers = "/fakehost/answers/mirel/";
const std::string kRecords = "/fakehost/log/mirel/";
const std::string kLogFolder = "/var/log/mirel";
constexpr int kWaitMs = 20000;

// The lines an input file may hold: exact ones, and keys with any value.
const char* const kKnownLines[] = {
    "TPMBYPASS=YES", "SILENT=YES", "DRYRUN=YES", "COMBINED_REPORT=YES", "ONFAILEDDEPENDENCY=OMITCOMPONENT",
    "SOFTWAREONLY=YES", "ROMONLY=YES", "FORCEALL=YES", "REWRITE=YES", "DOWNGRADE=YES", "", "[TARGETS]",
    "HOST=localhost", "USECURRENTCREDENTIAL=YES", "[END]",
};
const char* const kKnownKeys[] = {"DEBUGLOGDIR=", "SOURCEPATH=", "REPORTDIR=", "VANTOR_USERNAME=", "VANTOR_PASSWORD="};

bool readFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    content = all.str();
    return true;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Never ends, and neither does the child it starts; the child's pid goes
// into `childPidFile` when one is named.
[[noreturn]] void hang(const std::string& childPidFile = std::string())
{
    const pid_t child = ::fork();
    if (child == 0)
        for (;;)
            ::pause();
    if (!childPidFile.empty())
        writeFile(childPidFile, std::to_string(child));
    for (;;)
        ::pause();
}

bool isLowerHex(const std::string& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool fromHex(const std::string& hex, std::vector<unsigned char>& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end = nullptr;
        const long value = std::strtol(pair, &end, 16);
        if (*end != 0)
            return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// The plaintext of the program's AES-128 form; false when the cipher text
// or its pad is not of that form.
bool decrypt(const std::string& hexText, const std::string& hexKey, std::string& plain, std::string& why)
{
    std::vector<unsigned char> cipher, key;
    if (!fromHex(hexText, cipher) || !fromHex(hexKey, key) || key.size() != 16) {
        why = "not hex";
        return false;
    }
    if (cipher.size() < 16 || cipher.size() % 16 != 0) {
        why = "not whole blocks";
        return false;
    }
    std::vector<unsigned char> out(cipher.size() + 16);
    int written = 0, tail = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const bool ok = EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), kavo_security::kAesInitVector)
        == 1 && EVP_CIPHER_CTX_set_padding(context, 0) == 1
        && EVP_DecryptUpdate(context, out.data(), &written, cipher.data(), int(cipher.size())) == 1
        && EVP_DecryptFinal_ex(context, out.data() + written, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok || size_t(written + tail) != cipher.size()) {
        why = "decryption failed";
        return false;
    }
    const unsigned pad = out[0];
    for (int i = 0; i < 16; ++i)
        if (out[i] != pad || pad > 15) {
            why = "leading block";
            return false;
        }
    const size_t end = cipher.size() - pad;
    if (end < 16) {
        why = "pad longer than the text";
        return false;
    }
    for (size_t i = end; i < cipher.size(); ++i)
        if (out[i] != pad) {
            why = "pad bytes";
            return false;
        }
    plain.assign(reinterpret_cast<const char*>(out.data()) + 16, end - 16);
    return true;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A report as the engine writes it: the shared values in place of their names.
std::string expanded(std::string text)
{
    replaceAll(text, "@SIGNATURE_VALIDATION_FAILED@", kavo_engine::kSignatureValidationFailed);
    for (int i = 0; i < kavo_engine::kEarlierToolPackageCount; ++i)
        replaceAll(text, "@EARLIER_TOOL_PACKAGE_" + std::to_string(i) + "@", kavo_engine::kEarlierToolPackages[i]);
    for (int i = 0; i < kavo_engine::kStorageDriverPackageCount; ++i)
        replaceAll(text, "@STORAGE_DRIVER_PACKAGE_" + std::to_string(i) + "@", kavo_engine::kStorageDriverPackages[i]);
    return text;
}

bool knownLine(const std::string& line)
{
    for (const char* known : kKnownLines)
        if (line == known)
            return true;
    for (const char* key : kKnownKeys)
        if (line.compare(0, std::strlen(key), key) == 0)
            return true;
    return false;
}

std::string valueOf(const std::string& plain, const std::string& key)
{
    for (const std::string& line : lines(plain))
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return std::string();
}

// One pass of the engine as its scenario says.
class Pass
{
public:
    Pass(int argc, char** argv, const std::string& inputFile) : m_inputFile(inputFile)
    {
        const char* self = std::strrchr(argv[0], '/');
        m_debranded = std::strcmp(self ? self + 1 : argv[0], "mirel_bin_x64") == 0;
        makeFolders(kRecords);
        std::string counter;
        readFile(kRecords + "count", counter);
        m_number = std::atoi(counter.c_str()) + 1;
        writeFile(kRecords + "count", std::to_string(m_number));
        m_record = kRecords + "run-" + std::to_string(m_number) + "/";
        makeFolders(m_record);
        std::string args;
        for (int i = 1; i < argc; ++i)
            args += std::string(argv[i]) + "\n";
        writeFile(m_record + "args", args);
        char cwd[4096] = {};
        writeFile(m_record + "cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "");
        std::string env;
        for (const char* name : {"ZORBMIREL_ROOT", "MIREL_ROOT"}) {
            const char* value = std::getenv(name);
            env += std::string(name) + (value ? "=" + std::string(value) : " unset") + "\n";
        }
        writeFile(m_record + "env", env);
        writeFile(m_record + "pid", std::to_string(::getpid()));
    }

    int run()
    {
        std::string key;
        std::getline(std::cin, key);
        writeFile(m_record + "key", key);
        struct stat info;
        if (::lstat(m_inputFile.c_str(), &info) == 0) {
            char mode[16];
            std::snprintf(mode, sizeof mode, "%o", unsigned(info.st_mode & 07777));
            writeFile(m_record + "inputmode", mode);
        }
        if (key.size() != 32 || !isLowerHex(key))
            return refuse("key");
        std::string hexText, why;
        if (!readFile(m_inputFile, hexText))
            return refuse("no input file");
        if (!decrypt(hexText, key, m_plain, why))
            return refuse(why);
        writeFile(m_record + "plain", m_plain);
        for (const std::string& line : lines(m_plain))
            if (!knownLine(line))
                return refuse("line " + line);
        writeFile(m_record + "verdict", "accepted");
        recordReportFolder();
        return carryOut();
    }

private:
    int refuse(const std::string& why)
    {
        writeFile(m_record + "verdict", "refused: " + why);
        return 254;
    }

    void step(const std::string& text)
    {
        m_steps += text + "\n";
        writeFile(m_record + "steps", m_steps);
    }

    void recordReportFolder()
    {
        std::string names;
        if (DIR* folder = ::opendir(valueOf(m_plain, "REPORTDIR=").c_str())) {
            while (const dirent* entry = ::readdir(folder))
                if (entry->d_name[0] != '.')
                    names += std::string(entry->d_name) + "\n";
            ::closedir(folder);
        }
        writeFile(m_record + "reportdir", names);
    }

    std::string reportName() const
    {
        return "MIREL_Execution_Details_" + std::to_string(m_number) + "_" + std::to_string(::getpid()) + ".xml";
    }

    void openWatch()
    {
        if (m_inotify >= 0)
            return;
        makeFolders(kLogFolder);
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_inotify, kLogFolder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }

    // Reads the events there are; true when one matches. With `name` empty
    // an opening of the folder itself matches, else a close of that file
    // after reading.
    bool drain(const std::string& name)
    {
        alignas(inotify_event) char buffer[8192];
        bool matched = false;
        for (;;) {
            const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
            if (n <= 0)
                return matched;
            for (char* p = buffer; p < buffer + n;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
                if (name.empty())
                    matched = matched || ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0);
                else
                    matched = matched || ((event->mask & IN_CLOSE_NOWRITE) && event->len > 0 && name == event->name);
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

    bool waitFor(const std::string& name)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready = {m_inotify, POLLIN, 0};
            ::poll(&ready, 1, 50);
            if (drain(name))
                return true;
        }
        return false;
    }

    // The report replaced whole, so that a reader never sees half of it;
    // the pause lets the modification time move past the last one read.
    void writeReport(const std::string& file, bool wait)
    {
        openWatch();
        std::string content;
        if (!readFile(file, content)) {
            step("missing " + file);
            return;
        }
        sleepMs(20);
        drain(reportName());
        const std::string temporary = kLogFolder + "/.fake-mirel-report";
        writeFile(temporary, expanded(content));
        ::rename(temporary.c_str(), (kLogFolder + "/" + reportName()).c_str());
        step("wrote " + file);
        if (wait)
            step(waitFor(reportName()) ? "read" : "not read in time");
    }

    void copyInto(const std::string& file, const std::string& target)
    {
        std::string content;
        if (!readFile(file, content)) {
            step("missing " + file);
            return;
        }
        makeFolders(target.substr(0, target.rfind('/')));
        writeFile(target, expanded(content));
        step("copied " + file + " to " + target);
    }

    int carryOut()
    {
        std::string script;
        if (!readFile(kAnswers + "pass." + std::to_string(m_number), script))
            readFile(kAnswers + "pass", script);
        for (const std::string& raw : lines(script)) {
            std::istringstream words(raw.substr(0, raw.find('#')));
            std::string verb, file, name;
            words >> verb >> file >> name;
            if (verb.empty())
                continue;
            if (verb == "wait-listing") {
                openWatch();
                step(waitFor(std::string()) ? "listed" : "not listed in time");
            } else if (verb == "exec" || verb == "exec-last") {
                writeReport(file, verb == "exec");
            } else if (verb == "combined") {
                const std::string build = m_debranded ? "MIREL" : "ZORBMIREL";
                copyInto(file, valueOf(m_plain, "REPORTDIR=") + "/"
                                   + (name.empty() ? build + "_Combined_Report.xml" : name));
            } else if (verb == "install") {
                copyInto(file, m_debranded ? "/var/log/mirel/localhost/MIREL_InstallDetails.xml"
                                           : "/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml");
            } else if (verb == "sleep") {
                sleepMs(std::atoi(file.c_str()));
            } else if (verb == "exit") {
                step("exit " + file);
                return std::atoi(file.c_str());
            } else if (verb == "signal") {
                step("signal " + file);
                const int number = std::atoi(file.c_str());
                std::signal(number, SIG_DFL);
                std::raise(number);
                // A signal whose default is to be ignored leaves the pass
                // running: it fails, and says why.
                step("signal " + file + " did not end the pass");
                return 2;
            } else if (verb == "hang") {
                step("hang");
                hang(m_record + "child");
            } else if (verb == "exists") {
                step((exists(file) ? "present " : "absent ") + file);
            } else if (verb == "service") {
                leaveService(file, std::atoi(name.c_str()));
            } else {
                step("unknown step " + verb);
            }
        }
        return 0;
    }

    // A detached process named like one of the engine's services that lives
    // on after the pass for `ms` milliseconds.
    void leaveService(const std::string& serviceName, int ms)
    {
        const pid_t first = ::fork();
        if (first == 0) {
            ::setsid();
            const pid_t second = ::fork();
            if (second != 0)
                ::_exit(second > 0 ? 0 : 1);
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd)
                ::dup2(null, fd);
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
            const std::string seconds = std::to_string(ms / 1000.0);
            ::execl("/bin/sleep", serviceName.c_str(), seconds.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(first, &status, 0);
        step("service " + serviceName);
    }

    std::string m_inputFile;   // the encrypted input file named on the command line
    bool m_debranded = false;  // run as mirel_bin_x64
    int m_number = 0;          // this pass's number in the sandbox
    std::string m_record;      // its record folder
    std::string m_plain;       // the decrypted input text
    std::string m_steps;       // what the scenario did so far
    int m_inotify = -1;        // watch of /var/log/mirel; -1 until a step needs it
};

int versionQuery()
{
    if (exists(kAnswers + "version.hang"))
        hang();
    std::string text;
    if (!readFile(kAnswers + "version", text))
        text = "Mirel Manager 8.1.0\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            return versionQuery();
        if (std::strcmp(argv[i], "-inputfileenc") == 0 && i + 1 < argc)
            return Pass(argc, argv, argv[i + 1]).run();
    }
    std::fprintf(stderr, "usage: %s -v | [switches] -inputfileenc <file>\n", argv[0]);
    return 254;
}
