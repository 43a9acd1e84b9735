// Faults a simulated joint can be told to show, set at start-up (vk_jointsim options) or at run
// time (control commands). The struct is plain data owned by one SimJoint; parseFaultCommand
// turns one command text into a change of it. Joint's thread only.
//
// Commands (one per text, words separated by blanks):
//   silent on|off                 send nothing at all (still listens)
//   sdo-delay <ms> [<most ms>]    answer every SDO request that much later (0 = at once), or
//                                 between ms and most ms later (evenly spread); the answers
//                                 keep the order of their requests
//   guard-delay <ms>              answer every node-guarding request that much later
//   abort <index>[:<sub>] [<code>] [after <m>] [times <n>]  answer SDO access to the object
//                                 with an abort (default 0x08000000): after the next m accesses
//                                 when given, and then the next n accesses only when given;
//                                 "abort off" removes them all
//   wrong-length <index>[:<sub>]|all|off  answer uploads one byte too long
//   stale on|off                  repeat the previous SDO answer before each new one
//   duplicate on|off              send every SDO answer twice, the copy right behind it
//   abort-sub0 on|off             every SDO abort names sub-index 0, whatever was asked for
//   sub0-data on|off              an upload of a sub-index other than 0 of a single value (an
//                                 object without sub-entries) is answered with the value, naming
//                                 sub-index 0
//   lacking abort|zero|shifted|none  how an upload or download initiate of an object the joint
//                                 lacks (no such index, or no such sub-index) is answered: an
//                                 abort naming the object asked for (the default), an abort
//                                 naming 0000:00, an abort naming the index and the sub-index
//                                 plus one, or not at all
//   drop <percent>                lose that share of received and sent frames
//   flood <frames per second> [<id>]  put frames on the bus (default id 0x7F0); 0 stops
//   vanish <ms>                   leave the bus and come back after ms with a boot-up
//   boot-reply <request> ok|none|refuse|late <ms>  how the boot loader answers a request
//                                 (query, erase, prepare, checksum or all): normally, not at all,
//                                 refused (status 1; the query answers "not the boot loader"),
//                                 or ms later
//   boot-bad-crc on|off           the boot loader corrupts each chunk it receives
//   boot-guarding on|off          the boot loader answers node guarding
//   switch-delay <ms>             time the switch into the boot loader takes (default 50)
//   clear                         no faults
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simjoint {

// The requests of the boot loader that answer, in the order of kBootRequestNames.
enum class BootRequest { Query, Erase, Prepare, Checksum, Count };

struct BootFaults {
    enum class Reply { Normal, None, Refuse, Late };
    struct ReplyFault {
        Reply reply = Reply::Normal;
        uint32_t lateMs = 0;
    };

    ReplyFault replies[size_t(BootRequest::Count)];
    bool badCrc = false;
    bool answerGuarding = false;
    uint32_t switchDelayMs = 50;

    const ReplyFault& reply(BootRequest request) const { return replies[size_t(request)]; }
};

struct JointFaults {
    // How a request for an object the joint lacks is answered (see "lacking" above).
    enum class Lacking { Abort, Zero, Shifted, None, Count };

    struct ObjectFault {
        uint16_t index = 0;
        int subIndex = -1;  // -1: every subindex
        uint32_t code = 0;
        uint32_t remaining = 0;  // accesses still to abort; 0: every access
        uint32_t passing = 0;    // accesses still answered normally before the aborts begin
    };

    bool silent = false;
    uint32_t sdoDelayMs = 0;
    uint32_t sdoDelayMostMs = 0;  // the delay's upper end (sdoDelayMs: a constant delay)
    uint32_t guardDelayMs = 0;
    std::vector<ObjectFault> aborts;
    std::vector<ObjectFault> wrongLength;
    bool wrongLengthAll = false;
    bool stale = false;
    bool duplicate = false;
    bool abortSubZero = false;
    bool subZeroData = false;
    Lacking lacking = Lacking::Abort;
    double dropShare = 0.0;  // 0 to 1
    uint32_t floodPerSecond = 0;
    uint32_t floodId = 0x7F0;
    BootFaults boot;

    // The abort code for one SDO access (0: none); an abort limited to a number of accesses
    // counts this one and goes when it is used up.
    uint32_t abortFor(uint16_t index, uint8_t subIndex);
    bool wrongLengthFor(uint16_t index, uint8_t subIndex) const;
    // Turns abort, the answer (8 data bytes) to an initiate request for an object the joint
    // lacks, into the answer "lacking" asks for; false when none is to go.
    bool answerLacking(uint8_t abort[8]) const;
};

// Applies one command; returns "" on success or the reason it was refused. A "vanish" command
// is only checked here and reported through vanishMs (the joint carries it out).
std::string parseFaultCommand(const std::string& text, JointFaults& faults, uint32_t& vanishMs);

}  // namespace simjoint
