/*
 * Runs the simulated controller on one server thread, which polls a wake-up pipe, the listening
 * sockets and the connected clients. A request is received, opened if it came sealed, checked
 * against the security state and the login, offered to the fault script and then handed to its
 * handler; the answer gets its header, is sealed and journaled, and leaves through send(). While
 * that thread runs, it alone touches the devices and their sessions, so these have no lock; other
 * threads ask for a stop or restart through an atomic flag and a byte in the pipe. Settings, users
 * and handlers share one mutex, which is released before a handler runs.
 */
#include "SimController.h"

#include "VeskWire.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantorsim {

namespace {

// The most that one recv() takes in; a SOCK_SEQPACKET socket discards the rest of a longer packet.
const size_t kMaxWire = 8192;

// Tells whether a packet is sealed once a key exists. The four commands excluded here work before
// any key is agreed and stay in the clear afterwards too. serve() also uses the result to decide
// which requests need a key or a login.
bool sealable(const uint8_t* packet)
{
    uint16_t command = vesk_get16(packet + 4) & VESK_CMD_NUMBER_MASK;
    return packet[6] == 0 && command != VESK_CMD_GET_CERTIFICATE && command != VESK_CMD_KEY_AGREEMENT
           && command != VESK_CMD_GET_STATUS && command != VESK_CMD_PING;
}

// Steps the counter in bytes 8 to 11 and leaves the first 8 bytes as agreed. Host and controller
// must step once per sealed packet, or the next one will not open.
void advance(uint8_t* nonce)
{
    vesk_put32(nonce + 8, vesk_get32(nonce + 8) + 1);
}

} // namespace

// ---- Journal ----------------------------------------------------------------

void Journal::add(JournalEntry entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording)
        m_entries.push_back(std::move(entry));
}

bool Journal::recording() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recording;
}

void Journal::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = on;
}

std::vector<JournalEntry> Journal::entries() const
{
    // Returns a copy, so a test can walk it while the server thread goes on adding.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

size_t Journal::count(JournalEntry::Kind kind, int command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    // A negative command matches every entry of the kind, which is also the way to count opens and
    // closes.
    for (const JournalEntry& e : m_entries)
        if (e.kind == kind && (command < 0 || e.command == command))
            ++n;
    return n;
}

void Journal::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

// ---- Fault script -----------------------------------------------------------

void FaultScript::add(Fault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

void FaultScript::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

// Searches in the order the faults were added; the first match decides. For opens, `command` is
// the device number.
bool FaultScript::take(bool open, int command, Fault* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // Busy and Refuse apply only to opens, all other kinds only to requests, so a fault for
        // any command (-1) never takes an event of the wrong sort.
        bool openKind = it->kind == FaultKind::Busy || it->kind == FaultKind::Refuse;
        if (openKind != open || (it->command >= 0 && it->command != command))
            continue;
        // A fault that is still skipping ends the search, so later faults do not see this event.
        // With skip 2 and count 1, two matching events pass, the third gets the fault and the
        // fault is gone.
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        *out = *it;
        // A count of -1 is never decremented, so that fault stays until clear().
        if (it->count > 0 && --it->count == 0)
            m_faults.erase(it);
        return true;
    }
    return false;
}

// ---- Controller -------------------------------------------------------------

Controller::Controller(Options options) : m_options(std::move(options))
{
    // The built-in handlers are bound to `this`, which is why a Controller cannot be copied.
    registerBuiltins();
}

Controller::~Controller()
{
    // The server thread must be joined before the members it uses are destroyed.
    stop();
}

Options Controller::options() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options;
}

std::string Controller::devicePath(int device) const
{
    char name[256];
    std::string pattern = options().folder + "/zorbvantor-d0ccb%d";
    snprintf(name, sizeof name, pattern.c_str(), device);
    return name;
}

Bytes Controller::answer(size_t size, uint32_t status)
{
    // At least 12 bytes, so that the status always fits: a size of 4 still gives 12. The header
    // stays zero until send() fills it.
    Bytes b(size < 12 ? 12 : size, 0);
    vesk_put32(b.data() + VESK_OFF_STATUS, status);
    return b;
}

Bytes Controller::certificateAnswer(const Bytes& cert, const Bytes& point, const Bytes& sig)
{
    // Checked before anything is copied: the fields have fixed places, and a longer value would
    // run into the next one.
    if (cert.size() > VESK_CERT_MAX_CERT || point.size() > VESK_CERT_MAX_ECKEY || sig.size() > VESK_CERT_MAX_SIG)
        return answer(VESK_CERT_RSP_SIZE, VESK_STATUS_FAILED);
    Bytes r = answer(VESK_CERT_RSP_SIZE, VESK_STATUS_OK);
    vesk_put16(r.data() + VESK_CERT_OFF_CERT_LEN, uint16_t(cert.size()));
    memcpy(r.data() + VESK_CERT_OFF_CERT, cert.data(), cert.size());
    vesk_put16(r.data() + VESK_CERT_OFF_ECKEY_LEN, uint16_t(point.size()));
    memcpy(r.data() + VESK_CERT_OFF_ECKEY, point.data(), point.size());
    vesk_put16(r.data() + VESK_CERT_OFF_SIG_LEN, uint16_t(sig.size()));
    memcpy(r.data() + VESK_CERT_OFF_SIG, sig.data(), sig.size());
    return r;
}

void Controller::registerHandler(uint16_t command, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces an earlier handler for the same number, built-in ones included. It applies from the
    // next request, even on open connections.
    m_handlers[command] = std::move(handler);
}

void Controller::setUser(const std::string& name, const std::string& password, uint32_t privileges)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Adding the first user turns the login check on for generation 5 and later, also for clients
    // already connected.
    m_users[name] = User{password, privileges};
}

void Controller::setSecurityState(int state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.securityState = state;
}

void Controller::setFirmware(int generation, int major, int minor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.generation = generation;
    m_options.major = major;
    m_options.minor = minor;
}

bool Controller::loginRequired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_users.empty() && m_options.generation >= 5;
}

void Controller::registerBuiltins()
{
    using namespace std::placeholders;
    registerHandler(VESK_CMD_GET_STATUS, std::bind(&Controller::onStatus, this, _1, _2));
    registerHandler(VESK_CMD_GET_CERTIFICATE, std::bind(&Controller::onCertificate, this, _1, _2));
    registerHandler(VESK_CMD_KEY_AGREEMENT, std::bind(&Controller::onKeyAgreement, this, _1, _2));
    registerHandler(VESK_CMD_LOGIN, std::bind(&Controller::onLogin, this, _1, _2));
    registerHandler(VESK_CMD_PING, std::bind(&Controller::onPing, this, _1, _2));
    registerHandler(VESK_CMD_CHECK_CREDENTIALS, std::bind(&Controller::onCheckCredentials, this, _1, _2));
    registerHandler(VESK_CMD_GET_OEM, std::bind(&Controller::onGetOem, this, _1, _2));
}

bool Controller::start()
{
    // A second call while the server runs changes nothing. After stop() the thread is no longer
    // joinable, so the controller can be started again.
    if (m_thread.joinable())
        return true;
    Options o = options();
    mkdir(o.folder.c_str(), 0755);
    m_devices.assign(size_t(o.devices), Device());
    for (int i = 0; i < o.devices; ++i) {
        std::string path = devicePath(i);
        // A socket file left by an earlier run would make bind() fail.
        unlink(path.c_str());
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        // This descriptor is not in m_devices yet, so it is closed here; stop() then closes and
        // unlinks the devices already made.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
            fprintf(stderr, "vantorsim: cannot listen at %s: %s\n", path.c_str(), strerror(errno));
            if (fd >= 0)
                close(fd);
            stop();
            return false;
        }
        m_devices[size_t(i)].listener = fd;
        m_devices[size_t(i)].session.device = i;
    }
    // The pipe must exist before the thread starts, because run() polls its read end from the
    // first round.
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        return false;
    // Still true from an earlier stop(); the new thread would leave its loop at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void Controller::stop()
{
    if (m_thread.joinable()) {
        // Set before the byte is written, so that the thread finds it true when poll() wakes.
        m_stop = true;
        char c = 's';
        (void)!write(m_wake[1], &c, 1);
        // The sockets are closed only after the join, since the thread may be using them until
        // then.
        m_thread.join();
    }
    for (size_t i = 0; i < m_devices.size(); ++i) {
        closeClient(int(i));
        if (m_devices[i].listener >= 0) {
            close(m_devices[i].listener);
            unlink(devicePath(int(i)).c_str());
        }
        m_devices[i].listener = -1;
    }
    // Descriptors go back to -1 here and above, so a further call, such as the destructor's, finds
    // nothing to close.
    for (int& fd : m_wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void Controller::restart()
{
    // Only asks: the server thread drops the connections in its next round, so they may still be
    // open when this returns.
    m_restart = true;
    char c = 'r';
    (void)!write(m_wake[1], &c, 1);
}

void Controller::run()
{
    // `fds` and `what` run in parallel: entry k of one describes entry k of the other. Both are
    // rebuilt each round because clients come and go.
    std::vector<pollfd> fds;
    std::vector<std::pair<int, bool>> what; // device, is listener
    while (!m_stop) {
        fds.clear();
        what.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        what.push_back({-1, false});
        for (size_t i = 0; i < m_devices.size(); ++i) {
            fds.push_back({m_devices[i].listener, POLLIN, 0});
            what.push_back({int(i), true});
            if (m_devices[i].client >= 0) {
                fds.push_back({m_devices[i].client, POLLIN, 0});
                what.push_back({int(i), false});
            }
        }
        // An interrupted poll() is no error: `revents` was set to 0 above, so the round simply
        // finds nothing to do.
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        // Empties the pipe, or poll() would return at once for ever. Several waiting bytes may go
        // in one read, as the flags carry the actual request.
        if (fds[0].revents) {
            char buf[16];
            (void)!read(m_wake[0], buf, sizeof buf);
        }
        if (m_restart.exchange(false))
            restartNow();
        for (size_t k = 1; k < fds.size() && !m_stop; ++k) {
            if (!fds[k].revents)
                continue;
            // A client's event counts only while its descriptor is still the device's client; a
            // restart or a fault earlier in the round may have closed it.
            int device = what[k].first;
            if (what[k].second)
                accept(device);
            else if (m_devices[size_t(device)].client == fds[k].fd)
                serve(device);
        }
    }
}

// A refused client is accepted as well, because the refusal travels as the single grant byte: 0
// stands for errno-free success only if VESK_GRANT_OK says so, otherwise it is EBUSY or EACCES.
void Controller::accept(int device)
{
    Device& d = m_devices[size_t(device)];
    int fd = accept4(d.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    Fault f;
    uint8_t grant = VESK_GRANT_OK;
    // The script comes first, so a free device can be reported busy. Without a fault, a device
    // that has a client refuses the second one and keeps the first.
    if (m_faults.take(true, device, &f))
        grant = f.kind == FaultKind::Busy ? EBUSY : EACCES;
    else if (d.client >= 0)
        grant = EBUSY;
    JournalEntry e(JournalEntry::Open, device);
    e.result = grant;
    m_journal.add(e);
    ::send(fd, &grant, 1, MSG_NOSIGNAL);
    if (grant != VESK_GRANT_OK) {
        close(fd);
        return;
    }
    d.client = fd;
    // Nothing carries over from the previous client: no key, nonce or login.
    d.session = Session();
    d.session.device = device;
}

void Controller::closeClient(int device)
{
    Device& d = m_devices[size_t(device)];
    // Lets stop() and restartNow() call this for every device; a Close entry is written only where
    // a client was connected.
    if (d.client < 0)
        return;
    close(d.client);
    d.client = -1;
    d.session = Session();
    d.session.device = device;
    m_journal.add(JournalEntry(JournalEntry::Close, device));
}

// Runs on the server thread only. The listeners stay open, so clients can connect again straight
// away.
void Controller::restartNow()
{
    for (size_t i = 0; i < m_devices.size(); ++i)
        closeClient(int(i));
}

// A sealed packet is header, encrypted payload plus login token, then the GCM tag. The result is
// the header and payload as if never sealed, with the token handed back separately.
bool Controller::openSealed(Session& s, const Bytes& wire, Bytes* plain, Bytes* token)
{
    size_t n = wire.size();
    // The length in the header must equal the bytes received, and the packet must have room for
    // token and tag, or the iterators below would cross.
    size_t pktLen = vesk_get16(wire.data()) & VESK_PKTLEN_MASK;
    if (pktLen != n || n < VESK_HEADER_SIZE + VESK_SEAL_OVERHEAD)
        return false;
    Bytes body(wire.begin() + VESK_HEADER_SIZE, wire.end() - VESK_GCM_TAG_SIZE);
    bool ok = gcmOpen(s.key, s.recvNonce, body.data(), body.size(), wire.data() + n - VESK_GCM_TAG_SIZE);
    // Stepped even when the tag does not match: the host has used up that nonce too, so its next
    // packet can still be opened.
    advance(s.recvNonce);
    if (!ok)
        return false;
    token->assign(body.end() - VESK_TOKEN_SIZE, body.end());
    plain->assign(wire.begin(), wire.begin() + VESK_HEADER_SIZE);
    plain->insert(plain->end(), body.begin(), body.end() - VESK_TOKEN_SIZE);
    // The length field still counts the token and tag, which are gone from the plain packet.
    vesk_put16(plain->data(), uint16_t(plain->size()));
    return true;
}

// Completes the header from the request, then seals and sends. `fault` is given only for kinds
// that change an answer on its way out.
void Controller::send(int device, Bytes plain, const Bytes& request, const Fault* fault)
{
    Device& d = m_devices[size_t(device)];
    Session& s = d.session;
    if (plain.size() < VESK_HEADER_SIZE)
        plain.resize(VESK_HEADER_SIZE);
    vesk_put16(plain.data(), uint16_t(plain.size()));
    vesk_put16(plain.data() + 2, vesk_get16(request.data() + 2));
    // Handlers leave the command zero and get the request's; an error packet keeps its own number.
    if (vesk_get16(plain.data() + 4) != VESK_CMD_ERROR)
        vesk_put16(plain.data() + 4, vesk_get16(request.data() + 4));
    plain[6] = request[6];
    plain[7] = 0;
    const bool forged = fault && fault->kind == FaultKind::Forge;
    // After the echo above, so that the forged values win.
    if (forged && fault->answerCommand >= 0)
        vesk_put16(plain.data() + 4, uint16_t(fault->answerCommand));
    if (forged && fault->answerService >= 0)
        plain[6] = uint8_t(fault->answerService);
    // Three packets numbered after the request: for sequence 7 they carry 8, 9 and 10, and none
    // carries 7.
    int copies = fault && fault->kind == FaultKind::WrongSequence ? 3 : 1;
    for (int copy = 0; copy < copies; ++copy) {
        Bytes packet = copy + 1 < copies ? plain : std::move(plain);
        if (fault && fault->kind == FaultKind::WrongSequence)
            vesk_put16(packet.data() + 2, uint16_t(vesk_get16(request.data() + 2) + 1 + copy));
        JournalEntry e(JournalEntry::Response, device);
        e.command = vesk_get16(packet.data() + 4);
        e.sequence = vesk_get16(packet.data() + 2);
        e.service = packet[6];
        // Asked once per packet; the plain copy has to be taken now because sealing encrypts the
        // same buffer in place.
        bool keep = m_journal.recording();
        if (keep)
            e.plain = packet;
        Bytes& wire = packet;
        // Judged by the answer's own header, so an error packet for an ordinary request is sealed
        // once a key exists, and a forged command number can change the outcome.
        if (s.secured && sealable(packet.data()) && !(forged && fault->clear)) {
            size_t m = packet.size();
            wire.resize(m + VESK_GCM_TAG_SIZE);
            gcmSeal(s.key, s.sendNonce, wire.data() + VESK_HEADER_SIZE, m - VESK_HEADER_SIZE, wire.data() + m);
            advance(s.sendNonce);
            // Sealing made the packet longer by the tag, so the length is written again. Answers
            // carry no token.
            vesk_put16(wire.data(), uint16_t(wire.size()));
            wire[7] |= VESK_FLAG_SEALED;
            e.sealed = true;
        }
        // The damage is done after sealing: one changed ciphertext byte makes the host's tag check
        // fail, while the header stays readable.
        if (fault && fault->kind == FaultKind::Garble && wire.size() > VESK_HEADER_SIZE)
            wire[VESK_HEADER_SIZE] ^= 0x5A;
        if (fault && fault->kind == FaultKind::Short)
            wire.resize(4);
        // A 64-byte packet then claims 80 bytes.
        if (fault && fault->kind == FaultKind::Incomplete)
            vesk_put16(wire.data(), uint16_t(wire.size() + 16));
        e.wireLength = wire.size();
        if (keep)
            e.wire = wire;
        // In the journal before it is on its way, so that a test that has
        // the answer finds it there.
        if (keep)
            m_journal.add(std::move(e));
        ::send(d.client, wire.data(), wire.size(), MSG_NOSIGNAL);
    }
}

void Controller::sendError(int device, const Bytes& request, uint32_t code)
{
    Bytes plain(VESK_ERR_PACKET_SIZE, 0);
    vesk_put16(plain.data() + 4, VESK_CMD_ERROR);
    vesk_put32(plain.data() + VESK_ERR_OFF_CODE, code);
    // Passes no fault, so error packets are never bent.
    send(device, plain, request);
}

void Controller::serve(int device)
{
    Device& d = m_devices[size_t(device)];
    Session& s = d.session;
    if (m_receive.size() < kMaxWire)
        m_receive.resize(kMaxWire);
    ssize_t n = recv(d.client, m_receive.data(), m_receive.size(), 0);
    // 0 means the client has closed, a negative value an error; either way the session ends.
    if (n <= 0) {
        closeClient(device);
        return;
    }
    Bytes wire(m_receive.begin(), m_receive.begin() + n);
    JournalEntry e(JournalEntry::Request, device);
    e.wireLength = wire.size();
    if (m_journal.recording())
        e.wire = wire;
    if (wire.size() < VESK_HEADER_SIZE) {
        e.plain = wire;
        m_journal.add(e);
        return; // nothing to answer to: the host's time-out tells
    }
    // Decided from the header, which is in the clear even on a sealed packet.
    bool mustSeal = s.secured && sealable(wire.data());
    Bytes plain, token(VESK_TOKEN_SIZE, 0);
    bool opened = !mustSeal || ((wire[7] & VESK_FLAG_SEALED) && openSealed(s, wire, &plain, &token));
    // Taken over as it came; `token` stays all zero, as no login token travels with it.
    if (!mustSeal)
        plain.swap(wire);
    e.sealed = mustSeal;
    e.command = vesk_get16(plain.data() + 4);
    e.sequence = vesk_get16(plain.data() + 2);
    e.service = plain[6];
    if (opened && m_journal.recording())
        e.plain = plain;
    m_journal.add(std::move(e));
    if (!opened) {
        sendError(device, wire, VESK_ERR_ACCESS_DENIED);
        return;
    }
    uint16_t command = vesk_get16(plain.data() + 4) & VESK_CMD_NUMBER_MASK;
    // The handshake, status and ping pass both checks below, since a client needs them before it
    // has a key or a login.
    bool ordinary = sealable(plain.data());
    bool required;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        required = m_options.generation >= 5 && m_options.securityState >= VESK_SECSTATE_HIGH_SECURITY;
    }
    if (ordinary && !s.secured && required) {
        sendError(device, plain, VESK_ERR_ACCESS_DENIED);
        return;
    }
    // Login itself is exempt, as it is what issues the token.
    if (ordinary && command != VESK_CMD_LOGIN && loginRequired()
        && (!s.loggedIn || memcmp(token.data(), s.token, VESK_TOKEN_SIZE) != 0)) {
        sendError(device, plain, VESK_ERR_ACCESS_DENIED);
        return;
    }
    Fault f;
    // Asked only after the checks, so a request they refuse uses up no fault.
    bool faulted = m_faults.take(false, command, &f);
    if (faulted) {
        switch (f.kind) {
        case FaultKind::NoAnswer:
            return;
        case FaultKind::Drop:
            closeClient(device);
            return;
        case FaultKind::Restart:
            restartNow();
            return;
        case FaultKind::ErrorPacket:
            sendError(device, plain, f.code);
            return;
        case FaultKind::Reply:
            // Sent without the fault: only the content is scripted, while header and sealing are
            // the usual ones.
            send(device, f.reply(plain), plain);
            return;
        default:
            break; // the answer is bent on its way out
        }
    }
    // Copied under the lock and called without it: onLogin() and options() take the same mutex,
    // which is not recursive, and would otherwise deadlock.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_handlers.find(command);
        if (it != m_handlers.end())
            handler = it->second;
    }
    const bool forgedBody = faulted && f.kind == FaultKind::Forge && f.reply;
    // A forged body replaces the handler's call altogether, so the handler's effects on the
    // session do not happen either.
    Bytes reply = forgedBody ? f.reply(plain) : handler ? handler(s, plain) : Bytes();
    // Covers both a command without a handler and a handler that returns nothing.
    if (reply.empty()) {
        sendError(device, plain, VESK_ERR_BAD_COMMAND);
        return;
    }
    send(device, reply, plain, faulted ? &f : nullptr);
}

} // namespace vantorsim
