#pragma once
// The controller simulator: the controller's side of the host channel.
//
// It listens on SOCK_SEQPACKET sockets at the device names (each taken by one
// client at a time), opens sealed packets and seals its answers, and hands
// every plain request to the handler registered for its command number.
// Handlers of further controller services (BLOB store, Redfish, sessions,
// the active-health feeder) register in their own files with
// registerHandler(). Every packet is written to the journal, and the fault
// script bends the next matching exchanges.
//
// Threads: one server thread runs the poll loop and every handler; the
// journal, the fault script and the settings are locked, so a test thread
// reads and scripts them while the server runs.
#include "SimCrypto.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantorsim {

struct JournalEntry
{
    enum Kind { Open, Request, Response, Close };
    JournalEntry(Kind k = Open, int d = -1) : kind(k), device(d) {}
    Kind kind;             // what happened
    int device;            // device number
    bool sealed = false;   // the packet travelled sealed
    uint16_t command = 0;  // header fields of the plain packet
    uint16_t sequence = 0;
    uint8_t service = 0;
    Bytes plain;           // the packet as the controller reads or writes it
    Bytes wire;            // the packet as it travelled (sealed or plain)
    size_t wireLength = 0; // bytes on the wire
    int result = 0;        // Open: 0 granted, or the errno of the refusal
};

class Journal
{
public:
    void add(JournalEntry entry);
    std::vector<JournalEntry> entries() const;
    // Requests (or responses) with the command number; -1 counts all.
    size_t count(JournalEntry::Kind kind, int command = -1) const;
    void clear();
    // Off for long runs (benchmarks), which would otherwise fill memory.
    void setRecording(bool on);
    bool recording() const;

private:
    mutable std::mutex m_mutex;
    std::vector<JournalEntry> m_entries; // oldest first
    bool m_recording = true;             // entries are kept
};

enum class FaultKind {
    Busy,          // a device open: the device is held by another client
    Refuse,        // a device open: access refused
    NoAnswer,      // the request is read and never answered
    WrongSequence, // three answers with another sequence number
    Garble,        // one byte of the answer's payload (ciphertext) flipped
    Short,         // a 4-byte answer
    Incomplete,    // an answer whose PktLen claims more than is sent
    ErrorPacket,   // an error packet with `code`
    Drop,          // the connection is closed instead of an answer
    Restart,       // the controller restarts: every connection and session is gone
    Reply,         // `reply` builds the plain answer instead of the handler
    Forge,         // the handler's answer, or `reply`'s when set, goes out with the
                   // header fields below, in the clear when `clear`, as a forger
                   // on the device would send it
};

struct Fault
{
    Fault(FaultKind k = FaultKind::NoAnswer, int cmd = -1, int skipFirst = 0, int uses = 1)
        : kind(k), command(cmd), skip(skipFirst), count(uses)
    {
    }
    FaultKind kind;
    int command = -1;   // command number it applies to; -1 any (opens: any device)
    int skip = 0;       // matching events let through first
    int count = 1;      // events it applies to; -1 for ever
    uint32_t code = 0;  // ErrorPacket: the error code
    std::function<Bytes(const Bytes& request)> reply; // Reply; Forge when set
    int answerCommand = -1; // Forge: the answer's command number; -1 the request's
    int answerService = -1; // Forge: the answer's service; -1 the request's
    bool clear = false;     // Forge: never sealed, whatever the header says
};

class FaultScript
{
public:
    void add(Fault fault);
    void clear();
    // The fault that applies to this event, consuming one use; null when none.
    bool take(bool open, int command, Fault* out);

private:
    std::mutex m_mutex;
    std::deque<Fault> m_faults;
};

// The state of one device's connection.
struct Session
{
    int device = -1;
    bool secured = false;   // a session key was agreed
    uint8_t key[32] = {};   // AES-256-GCM key
    uint8_t recvNonce[12] = {}; // host to controller; counter in the last 4 bytes
    uint8_t sendNonce[12] = {}; // controller to host
    uint8_t token[32] = {}; // login token; zero until a login
    bool loggedIn = false;
    std::string user;       // who logged in
    std::shared_ptr<EcKey> ecKey; // this negotiation's ephemeral key
};

struct Options
{
    std::string folder = "/vmfs/devices/char/vmkdriver"; // where the device sockets go
    int devices = 4;
    int generation = 5;
    int major = 2;
    int minor = 30;
    int year = 2020, month = 5, day = 14; // firmware date; year 0: none
    int securityState = 3;                // 3 Production .. 6 CNSA
    std::string repository;               // folder of the repository's files
};

// A plain answer: handlers fill the payload; the simulator writes the header.
using Handler = std::function<Bytes(Session& session, const Bytes& request)>;

class Controller
{
public:
    explicit Controller(Options options = Options());
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Makes the device sockets and starts the server thread; false (with a
    // message on stderr) when a socket cannot be made.
    bool start();
    void stop();

    void registerHandler(uint16_t command, Handler handler);
    // Users that may log in; with none, no login is asked for.
    void setUser(const std::string& name, const std::string& password, uint32_t privileges = 0xFF);
    void setSecurityState(int state);
    void setFirmware(int generation, int major, int minor);
    // Drops every connection and session, as a controller restart does.
    void restart();

    Options options() const;
    Journal& journal() { return m_journal; }
    const Journal& journal() const { return m_journal; }
    FaultScript& faults() { return m_faults; }
    const Identity& identity() const { return m_identity; }
    std::string devicePath(int device) const;
    // Builds an answer of `size` bytes (header zero) for handlers.
    static Bytes answer(size_t size, uint32_t status);
    // The certificate answer: the certificate, the EC public point and the
    // signature over it; a failed answer when one does not fit its field.
    static Bytes certificateAnswer(const Bytes& cert, const Bytes& point, const Bytes& sig);

private:
    struct User
    {
        std::string password;
        uint32_t privileges;
    };
    struct Device
    {
        int listener = -1;
        int client = -1;
        Session session;
    };

    void run();
    void accept(int device);
    void serve(int device);
    void closeClient(int device);
    void restartNow();
    void send(int device, Bytes plain, const Bytes& request, const Fault* fault = nullptr);
    void sendError(int device, const Bytes& request, uint32_t code);
    bool openSealed(Session& s, const Bytes& wire, Bytes* plain, Bytes* token);
    void registerBuiltins();
    bool loginRequired() const;

    // Built-in handlers.
    Bytes onStatus(Session& s, const Bytes& request);
    Bytes onCertificate(Session& s, const Bytes& request);
    Bytes onKeyAgreement(Session& s, const Bytes& request);
    Bytes onLogin(Session& s, const Bytes& request);
    Bytes onPing(Session& s, const Bytes& request);
    Bytes onCheckCredentials(Session& s, const Bytes& request);
    Bytes onGetOem(Session& s, const Bytes& request);

    mutable std::mutex m_mutex;           // options, users, handlers
    Options m_options;
    std::map<std::string, User> m_users;
    std::map<uint16_t, Handler> m_handlers;
    Identity m_identity;
    Journal m_journal;
    FaultScript m_faults;
    std::vector<Device> m_devices;
    int m_wake[2] = {-1, -1};             // self-pipe: stop and restart requests
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_restart{false};
    std::thread m_thread;
    Bytes m_receive;                      // the server thread's receive buffer
};

} // namespace vantorsim
