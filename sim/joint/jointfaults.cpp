/*
 * Turns the text fault commands into JointFaults and answers the questions asked while the joint
 * runs: which abort code an object access gets, whether an upload is answered one byte too long,
 * and how an abort for a lacking object is altered. parseFaultCommand splits the text into words,
 * tries each command form in turn and returns "" when one applied, else a message. Only vanish is
 * handed back, through vanishMs, instead of being stored.
 */
#include "jointfaults.h"

#include <cstdlib>
#include <iterator>
#include <sstream>

namespace simjoint {

namespace {

// Takes a whole word as an unsigned number in C notation (base 0): "200" is 200, "0x1A" is 26 and
// "010" is octal 8. A trailing character or a leading minus fails, since strtoull would accept
// "-1" by wrapping it.
bool parseNumber(const std::string& word, uint64_t& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtoull(word.c_str(), &end, 0);
    return end && *end == '\0' && word[0] != '-';
}

bool parseOnOff(const std::string& word, bool& value) {
    if (word == "on")
        value = true;
    else if (word == "off")
        value = false;
    else
        return false;
    return true;
}

// "<index>[:<sub>]"
bool parseObject(const std::string& word, JointFaults::ObjectFault& fault) {
    // Without a colon, find gives npos and substr takes the whole word. subIndex -1 then matches
    // every sub-index. For example "0x6064:2" names sub-index 2 only, while "0x6064" names all of
    // them.
    const auto colon = word.find(':');
    uint64_t index = 0;
    uint64_t sub = 0;
    if (!parseNumber(word.substr(0, colon), index) || index > 0xFFFF) return false;
    fault.index = uint16_t(index);
    fault.subIndex = -1;
    if (colon != std::string::npos) {
        if (!parseNumber(word.substr(colon + 1), sub) || sub > 0xFF) return false;
        fault.subIndex = int(sub);
    }
    return true;
}

// parseLacking turns a name's position into the enum value, so the names must keep the order of
// JointFaults::Lacking. The static_assert checks only their number.
const char* const kLackingNames[] = {"abort", "zero", "shifted", "none"};
static_assert(std::size(kLackingNames) == size_t(JointFaults::Lacking::Count),
              "one name per way of answering for a lacking object");

// "abort|zero|shifted|none"
bool parseLacking(const std::string& word, JointFaults::Lacking& lacking) {
    for (size_t i = 0; i < std::size(kLackingNames); ++i) {
        if (word == kLackingNames[i]) {
            lacking = JointFaults::Lacking(i);
            return true;
        }
    }
    return false;
}

const char* const kBootRequestNames[] = {"query", "erase", "prepare", "checksum"};
static_assert(std::size(kBootRequestNames) == size_t(BootRequest::Count),
              "one name per boot-loader request");

// "boot-reply <request>|all ok|none|refuse|late <ms>"
bool parseBootReply(const std::vector<std::string>& w, BootFaults& faults) {
    BootFaults::ReplyFault fault;
    uint64_t ms = 0;
    if (w.size() == 3 && w[2] == "ok")
        fault.reply = BootFaults::Reply::Normal;
    else if (w.size() == 3 && w[2] == "none")
        fault.reply = BootFaults::Reply::None;
    else if (w.size() == 3 && w[2] == "refuse")
        fault.reply = BootFaults::Reply::Refuse;
    else if (w.size() == 4 && w[2] == "late" && parseNumber(w[3], ms) && ms > 0 && ms <= 600000)
        fault = {BootFaults::Reply::Late, uint32_t(ms)};
    else
        return false;
    // With "all", every request gets the fault. With one name, the first match stores it and
    // returns. An unknown name matches nothing and yields false, with no reply changed.
    for (size_t i = 0; i < size_t(BootRequest::Count); ++i) {
        if (w[1] == "all" || w[1] == kBootRequestNames[i]) {
            faults.replies[i] = fault;
            if (w[1] != "all") return true;
        }
    }
    return w[1] == "all";
}

bool matches(const JointFaults::ObjectFault& f, uint16_t index, uint8_t subIndex) {
    return f.index == index && (f.subIndex < 0 || f.subIndex == subIndex);
}

}  // namespace

uint32_t JointFaults::abortFor(uint16_t index, uint8_t subIndex) {
    for (auto f = aborts.begin(); f != aborts.end(); ++f) {
        if (!matches(*f, index, subIndex)) continue;
        // A matching fault that still lets accesses pass uses up one and the search goes on, so a
        // later fault for the same object may answer this access.
        if (f->passing > 0) {
            --f->passing;
            continue;
        }
        const uint32_t code = f->code;
        // A remaining of 0 means the fault answers forever. Otherwise it counts down and the fault
        // is removed with its last answer. For example, "after 2 times 1" lets two accesses pass,
        // aborts the third and is then gone.
        if (f->remaining > 0 && --f->remaining == 0) aborts.erase(f);
        return code;
    }
    return 0;
}

bool JointFaults::wrongLengthFor(uint16_t index, uint8_t subIndex) const {
    if (wrongLengthAll) return true;
    for (const auto& f : wrongLength) {
        if (matches(f, index, subIndex)) return true;
    }
    return false;
}

// Alters an abort already built for an object the joint lacks. In a CiA 301 SDO frame, bytes 1 to
// 3 carry the index and sub-index. Zero clears them, and Shifted adds one to the sub-index, so 255
// wraps to 0. A false result means nothing is sent.
bool JointFaults::answerLacking(uint8_t abort[8]) const {
    switch (lacking) {
        case Lacking::Zero:
            abort[1] = abort[2] = abort[3] = 0;
            break;
        case Lacking::Shifted:
            ++abort[3];
            break;
        case Lacking::None:
            return false;
        case Lacking::Abort:
        case Lacking::Count:
            break;
    }
    return true;
}

std::string parseFaultCommand(const std::string& text, JointFaults& faults, uint32_t& vanishMs) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    // Cleared first, so vanishMs is non-zero only after a vanish command that applied.
    vanishMs = 0;
    if (w.empty()) return "empty fault command";
    const std::string& name = w[0];
    uint64_t n = 0;
    if (name == "clear" && w.size() == 1) {
        faults = JointFaults{};
        return "";
    }
    if (name == "silent" && w.size() == 2 && parseOnOff(w[1], faults.silent)) return "";
    if (name == "stale" && w.size() == 2 && parseOnOff(w[1], faults.stale)) return "";
    if (name == "duplicate" && w.size() == 2 && parseOnOff(w[1], faults.duplicate)) return "";
    if (name == "abort-sub0" && w.size() == 2 && parseOnOff(w[1], faults.abortSubZero)) return "";
    if (name == "sub0-data" && w.size() == 2 && parseOnOff(w[1], faults.subZeroData)) return "";
    if (name == "lacking" && w.size() == 2 && parseLacking(w[1], faults.lacking)) return "";
    uint64_t most = 0;
    if (name == "sdo-delay" && (w.size() == 2 || w.size() == 3) && parseNumber(w[1], n) &&
        n <= 60000 && (w.size() == 2 || (parseNumber(w[2], most) && most >= n && most <= 60000))) {
        faults.sdoDelayMs = uint32_t(n);
        faults.sdoDelayMostMs = w.size() == 3 ? uint32_t(most) : uint32_t(n);
        return "";
    }
    // Checked before the general abort form, which would take "off" as an object and answer "bad
    // object".
    if (name == "abort" && w.size() == 2 && w[1] == "off") {
        faults.aborts.clear();
        return "";
    }
    if (name == "guard-delay" && w.size() == 2 && parseNumber(w[1], n) && n <= 60000) {
        faults.guardDelayMs = uint32_t(n);
        return "";
    }
    // The form is "abort <object> [<code>] [after <n>] [times <n>]", read from the end. For "abort
    // 0x6064 0x06020000 after 1 times 2", times 2 leaves five words, after 1 leaves three, and
    // w[2] is the code. A count written in the other order leaves extra words and is refused.
    if (name == "abort" && w.size() >= 2 && w.size() <= 7) {
        JointFaults::ObjectFault f;
        if (!parseObject(w[1], f)) return "bad object: " + w[1];
        // An optional "times <n>" closes the command, an optional "after <n>" comes before it.
        uint64_t times = 0;
        uint64_t after = 0;
        size_t end = w.size();
        if (end >= 4 && w[end - 2] == "times") {
            // A count of 0 is refused because remaining 0 means unlimited; leaving out "times"
            // gives that.
            if (!parseNumber(w[end - 1], times) || times == 0 || times > 0xFFFFFFFF)
                return "bad count: " + w[end - 1];
            end -= 2;
        }
        if (end >= 4 && w[end - 2] == "after") {
            if (!parseNumber(w[end - 1], after) || after > 0xFFFFFFFF)
                return "bad count: " + w[end - 1];
            end -= 2;
        }
        if (end > 3) return "unknown fault command: " + text;
        // This code is used when none is given. A code of 0 is refused because abortFor answers 0
        // for no abort.
        uint64_t code = 0x08000000;
        if (end == 3 && (!parseNumber(w[2], code) || code == 0 || code > 0xFFFFFFFF)) {
            return "bad abort code: " + w[2];
        }
        f.code = uint32_t(code);
        f.remaining = uint32_t(times);
        f.passing = uint32_t(after);
        faults.aborts.push_back(f);
        return "";
    }
    if (name == "wrong-length" && w.size() == 2) {
        if (w[1] == "off") {
            faults.wrongLength.clear();
            faults.wrongLengthAll = false;
            return "";
        }
        if (w[1] == "all") {
            faults.wrongLengthAll = true;
            return "";
        }
        JointFaults::ObjectFault f;
        if (!parseObject(w[1], f)) return "bad object: " + w[1];
        faults.wrongLength.push_back(f);
        return "";
    }
    if (name == "drop" && w.size() == 2 && parseNumber(w[1], n) && n <= 100) {
        faults.dropShare = double(n) / 100.0;
        return "";
    }
    if (name == "flood" && (w.size() == 2 || w.size() == 3) && parseNumber(w[1], n) &&
        n <= 100000) {
        uint64_t id = faults.floodId;
        if (w.size() == 3 && (!parseNumber(w[2], id) || id > 0x7FF))
            return "bad identifier: " + w[2];
        faults.floodPerSecond = uint32_t(n);
        faults.floodId = uint32_t(id);
        return "";
    }
    if (name == "vanish" && w.size() == 2 && parseNumber(w[1], n) && n > 0 && n <= 600000) {
        vanishMs = uint32_t(n);
        return "";
    }
    if (name == "boot-reply" && w.size() >= 3 && parseBootReply(w, faults.boot)) return "";
    if (name == "boot-bad-crc" && w.size() == 2 && parseOnOff(w[1], faults.boot.badCrc)) return "";
    if (name == "boot-guarding" && w.size() == 2 && parseOnOff(w[1], faults.boot.answerGuarding))
        return "";
    if (name == "switch-delay" && w.size() == 2 && parseNumber(w[1], n) && n <= 60000) {
        faults.boot.switchDelayMs = uint32_t(n);
        return "";
    }
    return "unknown fault command: " + text;
}

}  // namespace simjoint
