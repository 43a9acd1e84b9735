// vk_pcapsummary: a short account of what happened on a bus, from the capture file vk_jointsim
// writes (--pcap: classic pcap, link type SocketCAN). Used by scripts/run, the end-to-end tests
// and the whole-program benchmark.
//
//   vk_pcapsummary FILE              the account, one line per kind of traffic
//   vk_pcapsummary FILE --has ID#HEX exit 0 when a frame with that standard id and exactly that
//                                    data is in the capture, else 1
//   vk_pcapsummary FILE --count ID#HEX
//                                    the number of such frames in the capture
//
// The lines are steady so that scripts can look for them: "node state requests: N nodes (A..B)",
// "node states answered by nodes: 1 2", "SDO requests to nodes: ..." and so on. Exit 1 when the
// file is not a SocketCAN capture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Record {
    double timeS = 0;
    uint32_t id = 0;  // without flags
    bool extended = false;
    bool remote = false;
    std::vector<uint8_t> data;
};

constexpr uint32_t kLinkTypeSocketCan = 227;
constexpr uint32_t kExtendedFlag = 0x80000000u;
constexpr uint32_t kRemoteFlag = 0x40000000u;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

bool readCapture(const char* path, std::vector<Record>& records) {
    std::ifstream in(path, std::ios::binary);
    uint8_t header[24];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || le32(header) != 0xA1B2C3D4u ||
        le32(header + 20) != kLinkTypeSocketCan) {
        return false;
    }
    uint8_t recordHeader[16];
    while (in.read(reinterpret_cast<char*>(recordHeader), sizeof recordHeader)) {
        const uint32_t length = le32(recordHeader + 8);
        std::vector<uint8_t> frame(length);
        // A record cut short is the end of a capture still being written.
        if (length < 8 || !in.read(reinterpret_cast<char*>(frame.data()), length)) break;
        Record r;
        r.timeS = double(le32(recordHeader)) + double(le32(recordHeader + 4)) / 1e6;
        const uint32_t id = be32(frame.data());
        r.extended = (id & kExtendedFlag) != 0;
        r.remote = (id & kRemoteFlag) != 0;
        r.id = id & (r.extended ? 0x1FFFFFFFu : 0x7FFu);
        const size_t len = std::min<size_t>(frame[4], std::min<size_t>(8, length - 8));
        if (!r.remote) r.data.assign(frame.begin() + 8, frame.begin() + 8 + long(len));
        records.push_back(std::move(r));
    }
    return true;
}

std::string nodeList(const std::set<int>& nodes) {
    if (nodes.empty()) return "none";
    std::string text;
    for (int n : nodes) text += (text.empty() ? "" : " ") + std::to_string(n);
    return text;
}

std::string hexId(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03X", unsigned(id));
    return text;
}

const char* nmtName(uint8_t command) {
    switch (command) {
        case 0x01:
            return "start";
        case 0x02:
            return "stop";
        case 0x80:
            return "pre-operational";
        case 0x81:
            return "reset node";
        case 0x82:
            return "reset communication";
        default:
            return "unknown";
    }
}

void printAccount(const char* path, const std::vector<Record>& records) {
    const double spanS = records.empty() ? 0 : records.back().timeS - records.front().timeS;
    std::printf("capture %s: %zu frames over %.1f s\n", path, records.size(), spanS);
    std::map<std::string, int> nmt;
    // Frames counted, and the nodes seen, by kind.
    int sync = 0;
    int extended = 0;
    int sdoAborts = 0;
    int sdoRequests = 0;
    int sdoResponses = 0;
    int pdoIn = 0;
    int pdoOut = 0;
    std::set<int> stateRequested;
    std::set<int> stateFrom;
    std::set<int> bootUps;
    std::set<int> sdoTo;
    std::set<int> sdoFrom;
    std::set<int> pdoFrom;
    std::set<int> pdoTo;
    std::set<int> emcyFrom;
    std::map<uint32_t, int> other;
    double firstRequestS = -1;
    double firstPdoS = -1;
    const double startS = records.empty() ? 0 : records.front().timeS;
    for (const Record& r : records) {
        const int node = int(r.id & 0x7F);
        const uint32_t function = r.id & 0x780;
        if (r.extended) {
            ++extended;
        } else if (r.id == 0) {
            if (r.data.size() >= 2) {
                const std::string target =
                    r.data[1] == 0 ? "all" : "node " + std::to_string(r.data[1]);
                ++nmt[std::string(nmtName(r.data[0])) + " " + target];
            }
        } else if (r.id == 0x80) {
            ++sync;
        } else if (function == 0x700 && node != 0) {
            if (r.remote) {
                if (firstRequestS < 0) firstRequestS = r.timeS - startS;
                stateRequested.insert(node);
            } else if (stateRequested.count(node)) {
                stateFrom.insert(node);
            }
            if (!r.remote && r.data.size() == 1 && r.data[0] == 0) bootUps.insert(node);
        } else if (function == 0x600 && node != 0) {
            ++sdoRequests;
            sdoTo.insert(node);
        } else if (function == 0x580 && node != 0) {
            ++sdoResponses;
            sdoFrom.insert(node);
            if (!r.data.empty() && r.data[0] == 0x80) ++sdoAborts;
        } else if (function == 0x080 && node != 0) {
            emcyFrom.insert(node);
        } else if ((function == 0x180 || function == 0x280 || function == 0x380 ||
                    function == 0x480) &&
                   node != 0) {
            ++pdoIn;
            pdoFrom.insert(node);
            if (firstPdoS < 0) firstPdoS = r.timeS - startS;
        } else if ((function == 0x200 || function == 0x300 || function == 0x400 ||
                    function == 0x500) &&
                   node != 0) {
            ++pdoOut;
            pdoTo.insert(node);
        } else {
            ++other[r.id];
        }
    }
    std::string nmtText;
    for (const auto& [what, count] : nmt)
        nmtText += (nmtText.empty() ? "" : ", ") + what + " x" + std::to_string(count);
    std::printf("NMT commands: %s\n", nmtText.empty() ? "none" : nmtText.c_str());
    if (stateRequested.empty()) {
        std::printf("node state requests: none\n");
    } else {
        std::printf("node state requests: %zu nodes (%d..%d)\n", stateRequested.size(),
                    *stateRequested.begin(), *stateRequested.rbegin());
    }
    std::printf("node states answered by nodes: %s\n", nodeList(stateFrom).c_str());
    std::printf("boot-ups from nodes: %s\n", nodeList(bootUps).c_str());
    std::printf("SDO requests to nodes: %s (%d frames)\n", nodeList(sdoTo).c_str(), sdoRequests);
    std::printf("SDO responses from nodes: %s (%d frames, %d aborts)\n", nodeList(sdoFrom).c_str(),
                sdoResponses, sdoAborts);
    std::printf("SYNC: %d\n", sync);
    std::printf("PDOs from nodes: %s (%d frames)\n", nodeList(pdoFrom).c_str(), pdoIn);
    std::printf("PDOs and commands to nodes: %s (%d frames)\n", nodeList(pdoTo).c_str(), pdoOut);
    std::printf("emergencies from nodes: %s\n", nodeList(emcyFrom).c_str());
    std::printf("extended frames: %d\n", extended);
    // What the whole-program benchmark measures from: the first node-state request (a master's
    // scan) and the first PDO a node sent, in seconds from the first frame.
    if (firstRequestS >= 0) std::printf("first node state request at: %.3f s\n", firstRequestS);
    if (firstPdoS >= 0) std::printf("first PDO at: %.3f s\n", firstPdoS);
    std::string otherText;
    for (const auto& [id, count] : other)
        otherText += (otherText.empty() ? "" : ", ") + hexId(id) + " x" + std::to_string(count);
    std::printf("other frames: %s\n", otherText.empty() ? "none" : otherText.c_str());
}

// How many frames "ID#HEX" the capture holds; -1 for a text of another form.
long count(const std::vector<Record>& records, const std::string& text) {
    const size_t hash = text.find('#');
    if (hash == std::string::npos || hash == 0 || (text.size() - hash - 1) % 2 != 0) return -1;
    if (text.find_first_not_of("0123456789abcdefABCDEF#") != std::string::npos) return -1;
    const uint32_t id = uint32_t(std::stoul(text.substr(0, hash), nullptr, 16));
    std::vector<uint8_t> data;
    for (size_t i = hash + 1; i + 1 < text.size(); i += 2)
        data.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return std::count_if(records.begin(), records.end(), [&](const Record& r) {
        return !r.extended && !r.remote && r.id == id && r.data == data;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const bool hasAsked = argc == 4 && std::strcmp(argv[2], "--has") == 0;
    const bool countAsked = argc == 4 && std::strcmp(argv[2], "--count") == 0;
    if (argc != 2 && !hasAsked && !countAsked) {
        std::fputs("usage: vk_pcapsummary FILE [--has ID#HEX | --count ID#HEX]\n", stderr);
        return 2;
    }
    std::vector<Record> records;
    if (!readCapture(argv[1], records)) {
        std::fprintf(stderr, "vk_pcapsummary: %s is not a SocketCAN capture\n", argv[1]);
        return 1;
    }
    if (argc == 4) {
        const long frames = count(records, argv[3]);
        if (frames < 0) {
            std::fprintf(stderr, "vk_pcapsummary: %s is no frame ID#HEX\n", argv[3]);
            return 2;
        }
        if (hasAsked) return frames > 0 ? 0 : 1;
        std::printf("%ld\n", frames);
        return 0;
    }
    printAccount(argv[1], records);
    return 0;
}
