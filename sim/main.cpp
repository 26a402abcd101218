// vantorsim: the controller simulator as a program, for the host sandbox,
// the demo and the end-to-end tests. It serves until SIGTERM or SIGINT and
// then writes its journal, one packet a line, when asked to.
//
//   vantorsim [--folder DIR] [--devices N] [--generation G] [--firmware MAJOR.MINOR]
//             [--security-state S] [--repository DIR] [--users FILE] [--resources DIR]
//             [--rest-state FILE] [--journal FILE] [--http-journal FILE] [--feeder-journal FILE]
//             [--blob-journal FILE] [--blob-dump DIR]
//
// The resources folder is a Redfish tree in the layout of published mockups
// (DIR/<path>/index.json is "/redfish/v1/<path>/"), laid over the built-in
// resources; a tree with its own managers takes the place of the built-in
// managers, drives and clock (RedfishService::loadResources). The REST
// state file then lays out documents, providers, namespace pages, scripted
// answers, edits between reads and the managers' switches before the first
// request (RedfishService::loadState).
//
// The HTTP journal holds every Redfish request, one JSON line each. The
// feeder journal holds what the active-health log service kept: its classes,
// its feeders and the records they logged, one a line. The BLOB journal holds
// the BLOB store's listings, creates, writes and deletes, one a line
// (sim::BlobJournal), and the dump folder receives each BLOB of the
// namespace "tmp" as a file named by its key.
//
// The users file holds "name:password" lines, so that no password shows in
// the process list.
#include "SimController.h"
#include "SimServices.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void usage()
{
    std::cerr << "usage: vantorsim [--folder DIR] [--devices N] [--generation G] [--firmware MAJOR.MINOR]\n"
                 "                 [--security-state S] [--repository DIR] [--users FILE] [--resources DIR]\n"
                 "                 [--rest-state FILE] [--journal FILE] [--http-journal FILE] [--feeder-journal FILE]\n"
                 "                 [--blob-journal FILE] [--blob-dump DIR]\n";
}

bool loadUsers(vantorsim::Controller& sim, vantorsim::Services& services, const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            sim.setUser(line.substr(0, colon), line.substr(colon + 1));
            services.redfish.addUser(line.substr(0, colon), line.substr(colon + 1));
        }
    }
    return true;
}

bool loadRestState(vantorsim::Services& services, const std::string& file)
{
    std::ifstream in(file);
    Json::Value state;
    Json::CharReaderBuilder builder;
    std::string error;
    if (!in || !Json::parseFromStream(builder, in, &state, &error)) {
        std::cerr << "vantorsim: cannot read " << file << (error.empty() ? "" : ": ") << error << "\n";
        return false;
    }
    if (!services.redfish.loadState(state, error)
        || (state.isMember("blobs") && !services.blobs.journal().loadState(state["blobs"], error))
        || (state.isMember("blobs") && !sim::loadBlobKeys(services.blobs, state["blobs"], error))) {
        std::cerr << "vantorsim: " << file << ": " << error << "\n";
        return false;
    }
    return true;
}

void writeJournal(const vantorsim::Controller& sim, const std::string& file)
{
    std::ofstream out(file);
    const char* kinds[] = {"open", "request", "response", "close"};
    for (const auto& e : sim.journal().entries())
        out << kinds[e.kind] << " device=" << e.device << " command=" << e.command << " sequence=" << e.sequence
            << " sealed=" << e.sealed << " bytes=" << e.wireLength << " result=" << e.result << "\n";
}

// Record data is binary (flags, NUL-ended texts): bytes outside printable
// ASCII show as '.', so that every record stays on its own line.
std::string printable(const std::string& data)
{
    std::string text(data);
    for (char& c : text)
        if (c < 0x20 || c > 0x7e)
            c = '.';
    return text;
}

void writeFeederJournal(const sim::FeederService& feeder, const std::string& file)
{
    std::ofstream out(file);
    for (const auto& c : feeder.classes())
        out << "class name=" << c.first << " number=" << c.second << "\n";
    const auto writeFeeders = [&out](const std::map<uint32_t, sim::FeederService::Feeder>& feeders, bool live) {
        for (const auto& f : feeders)
            out << "feeder handle=" << f.first << " name=" << f.second.name << " class=" << f.second.classNumber
                << " flags=" << f.second.flags << " record-size=" << f.second.recordSize << " code=" << f.second.code
                << " code-descriptors=" << f.second.codeDescriptors.size()
                << " field-descriptors=" << f.second.fieldDescriptors.size() << " live=" << live << "\n";
    };
    writeFeeders(feeder.feeders(), true);
    writeFeeders(feeder.unregistered(), false);
    for (const auto& r : feeder.records())
        out << "record handle=" << r.handle << " function=" << r.function << " code=" << r.code
            << " bytes=" << r.data.size() << " data=" << printable(r.data) << "\n";
    out << "registrations " << feeder.registrations() << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    vantorsim::Options o;
    std::string users, resources, restState, journal, httpJournal, feederJournal, blobJournal, blobDump;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--folder")
            o.folder = v;
        else if (a == "--devices")
            o.devices = atoi(v.c_str());
        else if (a == "--generation")
            o.generation = atoi(v.c_str());
        else if (a == "--firmware")
            sscanf(v.c_str(), "%d.%d", &o.major, &o.minor);
        else if (a == "--security-state")
            o.securityState = atoi(v.c_str());
        else if (a == "--repository")
            o.repository = v;
        else if (a == "--users")
            users = v;
        else if (a == "--resources")
            resources = v;
        else if (a == "--rest-state")
            restState = v;
        else if (a == "--journal")
            journal = v;
        else if (a == "--http-journal")
            httpJournal = v;
        else if (a == "--feeder-journal")
            feederJournal = v;
        else if (a == "--blob-journal")
            blobJournal = v;
        else if (a == "--blob-dump")
            blobDump = v;
        else {
            usage();
            return 2;
        }
    }
    if (o.devices < 1 || o.devices > 24) {
        std::cerr << "vantorsim: --devices must be 1 to 24\n";
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    vantorsim::Controller sim(o);
    vantorsim::Services services(sim);   // BLOB store, Redfish, active-health feeder
    if (!users.empty() && !loadUsers(sim, services, users)) {
        std::cerr << "vantorsim: cannot read " << users << "\n";
        return 1;
    }
    std::string error;
    if (!resources.empty() && !services.redfish.loadResources(resources, error)) {
        std::cerr << "vantorsim: " << error << "\n";
        return 1;
    }
    if (!restState.empty() && !loadRestState(services, restState))
        return 1;
    if (!sim.start())
        return 1;
    std::cout << "vantorsim ready" << std::endl;
    int sig = 0;
    sigwait(&set, &sig);
    sim.stop();
    if (!journal.empty())
        writeJournal(sim, journal);
    if (!httpJournal.empty()) {
        std::ofstream out(httpJournal);
        services.redfish.writeJournal(out);
    }
    if (!feederJournal.empty())
        writeFeederJournal(services.feeder, feederJournal);
    if (!blobJournal.empty()) {
        std::ofstream out(blobJournal);
        services.blobs.journal().write(out);
    }
    if (!blobDump.empty() && !sim::dumpBlobNamespace(services.blobs, "tmp", blobDump)) {
        std::cerr << "vantorsim: cannot write the BLOBs of \"tmp\" into " << blobDump << "\n";
        return 1;
    }
    return 0;
}
