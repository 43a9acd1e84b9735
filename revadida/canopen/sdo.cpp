// SDO client and server over the 32 transfer lines of the node record:
// expedited, segmented and block transfers in both roles (CiA 301).
#include "sdo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "alarms.h"
#include "cobid.h"
#include "coprotocol.h"
#include "dictionary.h"
#include "entryvalue.h"
#include "hooks.h"
#include "nodedata.h"

namespace {

// Heap buffers of received transfers grow in steps of this many bytes, up to receiveLimit.
constexpr uint32_t kHeapStep = 0x20000;        // growth step of a receive buffer
// objdictToSDOline refuses an entry larger than this with CO_ABORT_NO_MEMORY instead of allocating
// for it.
constexpr uint32_t kMaxEntryUpload = 0x20000;  // largest entry the server uploads
constexpr uint32_t kMaxReceive = CO_SDO_MAX_RECEIVE;
// Block size sent in our own block requests and acknowledges; blockReceive acknowledges after this
// many segments.
constexpr uint8_t kOwnBlockSize = 16;  // segments per block we ask for
// Largest block size taken from a peer; 0 or anything above this aborts with kBlockSizeInvalid.
constexpr uint8_t kMaxBlockSize = 127;
constexpr uint32_t kBlockSizeInvalid = 0x05040002;

// Command bytes as sent: the specifier in the top three bits, with the flag bits zero.
enum : uint8_t {
    kCsDownloadInit = 0x20,
    kCsUploadInit = 0x40,
    kCsUploadSegment = 0x60,
    kCsAbort = 0x80,
    kCsBlockUpload = 0xA0,
    kCsBlockDownload = 0xC0,
};

bool inRange(uint8_t cs, uint8_t first, uint8_t last) { return cs >= first && cs <= last; }

CO_SdoLine& lineOf(struct_CO_Data* d, uint8_t line) { return d->sdoLines[line]; }

// The bytes of a transfer: the heap buffer once it has one, else the line's own.
uint8_t* lineBytes(CO_SdoLine& l) { return l.dynData != nullptr ? l.dynData : l.data; }

// Releases the heap buffer and zeroes its size, so lineBytes falls back to the line's own buffer.
void freeHeap(CO_SdoLine& l) {
    std::free(l.dynData);
    l.dynData = nullptr;
    l.dynSize = 0;
}

// Entry of channel in a range of the quick index, or null.
CO_ObjdictEntry* channelEntry(struct_CO_Data* d, uint16_t first, uint16_t last, uint8_t channel) {
    // first 0 means the range is absent. A channel past last gives null, which sendSDO refuses;
    // for example, first 100, last 101 and channel 2.
    if (first == 0 || first + channel > last) return nullptr;
    return entryAt(d, uint16_t(first + channel));
}

CO_ObjdictEntry* serverEntry(struct_CO_Data* d, uint8_t channel) {
    return channelEntry(d, d->firstIndex->sdoServer, d->lastIndex->sdoServer, channel);
}

CO_ObjdictEntry* clientEntry(struct_CO_Data* d, uint8_t channel) {
    return channelEntry(d, d->firstIndex->sdoClient, d->lastIndex->sdoClient, channel);
}

// Sub 3 of a client entry holds the server's node ID, which is the value callbacks receive.
uint8_t clientNodeId(struct_CO_Data* d, uint8_t channel) {
    return uint8_t(entryValue(clientEntry(d, channel), 3));
}

// Only a running timeout is restarted; a line whose timer was dropped stays without one.
void restartTimeout(struct_CO_Data* d, uint8_t line) {
    CO_SdoLine& l = lineOf(d, line);
    if (l.timer == CO_TIMER_NONE) return;
    DelAlarm(l.timer);
    l.timer = SetAlarm(d, line, SDOTimeoutAlarm, CO_SDO_TIMEOUT_MS, 0);
}

// Largest number of bytes a received transfer may hold: the announced size
// (count, or objectSize for a block transfer), never more than the cap.
uint32_t receiveLimit(const CO_SdoLine& l) {
    // For example, count 0 and objectSize 0 (no size announced) give the full cap, while count 100
    // gives min(100, cap).
    const uint32_t announced = l.count != 0 ? l.count : l.objectSize;
    return announced != 0 ? std::min(announced, kMaxReceive) : kMaxReceive;
}

// Appends n received bytes; 0, or the abort code that ends the transfer.
uint32_t lineAppend(struct_CO_Data* d, uint8_t line, uint32_t n, const uint8_t* src) {
    CO_SdoLine& l = lineOf(d, line);
    const uint32_t end = l.offset + n;
    const uint32_t limit = receiveLimit(l);
    // Past the limit the transfer aborts before anything is written. That check also makes the
    // growth loop end, since capacity climbs until it reaches end and stops at limit. For example,
    // dynSize 0 and end 0x20010 with a limit above 0x40000 grow to 0x20000, then 0x40000.
    if (end > limit) return CO_ABORT_NO_MEMORY;
    // Only bytes past the inline buffer need the heap; once the heap exists it holds all bytes.
    if (end > CO_SDO_LINE_BUFFER && end > l.dynSize) {
        uint32_t capacity = l.dynSize;
        while (capacity < end) capacity = std::min(capacity + kHeapStep, limit);
        auto* grown = static_cast<uint8_t*>(std::realloc(l.dynData, capacity));
        // A failed realloc leaves dynData as it was, so the line still frees it later.
        if (grown == nullptr) return CO_ABORT_GENERAL;
        // On the first growth the bytes so far still sit in the inline buffer and are moved over,
        // so the heap holds the whole transfer.
        if (l.dynData == nullptr) std::memcpy(grown, l.data, l.offset);
        l.dynData = grown;
        l.dynSize = capacity;
    }
    std::memcpy(lineBytes(l) + l.offset, src, n);
    l.offset = end;
    return 0;
}

// A transfer that announced its size must end with exactly that many bytes.
bool receivedAsAnnounced(const CO_SdoLine& l) {
    const uint32_t announced = l.count != 0 ? l.count : l.objectSize;
    return announced == 0 || announced == l.offset;
}

// An answer that names another object than the open transfer belongs to an
// earlier request: it must not complete this one.
bool namesLineObject(const CO_SdoLine& l, const uint8_t* data) {
    return getLe16(data + 1) == l.index && data[3] == l.subIndex;
}

// Sends on the line's own side and channel, so callers need only the line number.
void sendLine(struct_CO_Data* d, uint8_t line, const uint8_t data[8]) {
    const CO_SdoLine& l = lineOf(d, line);
    sendSDO(d, l.side, l.channel, data);
}

void sendCommand(struct_CO_Data* d, uint8_t line, uint8_t cs) {
    const uint8_t data[8] = {cs, 0, 0, 0, 0, 0, 0, 0};
    sendLine(d, line, data);
}

// Initiate frame: command, the line's object, four data bytes.
void fillInitiate(uint8_t data[8], uint8_t cs, uint16_t index, uint8_t subIndex, uint32_t value) {
    data[0] = cs;
    // The index goes little-endian in bytes 1-2, the sub-index in byte 3 and the value
    // little-endian in bytes 4-7.
    putLe16(data + 1, index);
    data[3] = subIndex;
    putLe32(data + 4, value);
}

// Ends the transfer through failedSDO, naming the line's object in the abort frame.
void abortLine(struct_CO_Data* d, uint8_t line, uint32_t abortCode) {
    const CO_SdoLine& l = lineOf(d, line);
    failedSDO(d, l.channel, l.side, l.index, l.subIndex, abortCode);
}

// The toggle bit of a segment command must alternate from 0 on; a segment out of turn ends the
// transfer with an abort. True when the segment is in turn.
bool toggleInTurn(struct_CO_Data* d, uint8_t line, uint8_t cs) {
    // Bit 4 of the command carries the toggle.
    if (((cs >> 4) & 1) == lineOf(d, line).toggle) return true;
    abortLine(d, line, CO_ABORT_TOGGLE);
    return false;
}

// The line stays taken after finishing until the result is read and it is freed.
void finishClient(struct_CO_Data* d, uint8_t line) {
    CO_SdoLine& l = lineOf(d, line);
    l.timer = DelAlarm(l.timer);
    l.state = CO_SDO_FINISHED;
    if (l.callback != nullptr) l.callback(d, clientNodeId(d, l.channel));
}

// Next segment of a segmented download (client) or upload (server) with
bool sendSegment(struct_CO_Data* d, uint8_t line, uint8_t t) {
    // Fewer than 8 bytes left makes this the last segment: bit 0 is set and bits 1-3 hold 7 - rest
    // unused bytes. For example, 3 bytes left with toggle 0 give 0x09 and 3 data bytes, and
    // exactly 7 left give 0x01. Returns false when the line can't give the bytes.
    CO_SdoLine& l = lineOf(d, line);
    uint8_t data[8] = {};
    const uint32_t rest = l.count - l.offset;
    if (rest < 8) {
        data[0] = uint8_t((t << 4) | ((7 - rest) << 1) | 1);
        if (lineToSDO(d, line, rest, data + 1) != 0) return false;
    } else {
        data[0] = uint8_t(t << 4);
        if (lineToSDO(d, line, 7, data + 1) != 0) return false;
    }
    sendLine(d, line, data);
    return true;
}

// ---- block transfers, shared by both sides -------------------------------

void blockReceive(struct_CO_Data* d, uint8_t line, const uint8_t* data) {
    // Receiving half of a block transfer, driven by rxStep. Step 0 waits for the server's block
    // upload answer (client only), step 1 collects numbered segments, and step 2 waits for the end
    // frame that says how much of the last segment counts. A block download server starts at step
    // 1.
    CO_SdoLine& l = lineOf(d, line);
    const uint8_t cs = data[0];
    switch (l.rxStep) {
        case 0: {  // client: the server's answer to our block upload request
            // An answer with bit 0 set, or one naming another object, is dropped unseen.
            if ((cs & 1) != 0 || !namesLineObject(l, data)) return;
            l.rxStep = 1;
            // Bit 2 is the peer's CRC flag, and bit 1 says bytes 4-7 hold the object size.
            l.peerCrc = (cs >> 2) & 1;
            if ((cs & 2) != 0) {
                l.objectSize = getLe32(data + 4);
                if (l.objectSize > kMaxReceive) {
                    abortLine(d, line, CO_ABORT_NO_MEMORY);
                    return;
                }
            }
            // 0xA3 tells the server to start sending segments.
            sendCommand(d, line, 0xA3);
            return;
        }
        case 1: {
            restartTimeout(d, line);
            // Bits 0-6 carry the sequence number and bit 7 marks the last segment.
            const uint8_t s = cs & 0x7F;
            const bool last = (cs & 0x80) != 0;
            // Only the next segment in order is kept. A repeat or a gap leaves seqNo at the last
            // good one, so the acknowledge makes the sender resend from there.
            if (s == l.seqNo + 1) {
                l.seqNo = s;
                if (last) {
                    l.rxStep = 2;
                    // The last segment is held aside, because how many of its 7 bytes are data is
                    // only known from the end frame.
                    std::memcpy(l.lastSegment, data + 1, 7);
                } else if (uint32_t code = lineAppend(d, line, 7, data + 1)) {
                    abortLine(d, line, code);
                    return;
                }
            }
            // The acknowledge follows the last segment or a full block of kOwnBlockSize segments
            // and carries the highest number received in order; numbering then restarts from 1.
            if (last || s == kOwnBlockSize) {
                const uint8_t ack[8] = {0xA2, l.seqNo, kOwnBlockSize, 0, 0, 0, 0, 0};
                sendLine(d, line, ack);
                l.seqNo = 0;
            }
            return;
        }
        default: {
            // The end frame has bit 0 set; any other frame ends the transfer.
            if ((cs & 1) == 0) {
                failedSDO(d, l.channel, l.side, 0, 0, CO_ABORT_LOCAL_CONTROL);
                return;
            }
            restartTimeout(d, line);
            // Bits 2-4 give the unused bytes of the held segment: for example, 5 unused keeps 2
            // bytes.
            const uint8_t unused = (cs >> 2) & 7;
            if (uint32_t code = lineAppend(d, line, 7u - unused, l.lastSegment)) {
                abortLine(d, line, code);
                return;
            }
            if (!receivedAsAnnounced(l)) {
                abortLine(d, line, CO_ABORT_LENGTH);
                return;
            }
            // 0xA1 confirms the end. The server then writes the data and frees the line, while the
            // client keeps it finished for the result read.
            sendCommand(d, line, 0xA1);
            if (l.side == CO_SDO_SERVER) {
                if (uint32_t code = SDOlineToObjdict(d, line)) {
                    abortLine(d, line, code);
                    return;
                }
                resetSDOline(d, line);
            } else {
                l.count = l.offset;
                finishClient(d, line);
            }
            return;
        }
    }
}

// Block sizes from 1 to 127 are valid.
bool blockSizeValid(uint8_t size) { return size >= 1 && size <= kMaxBlockSize; }

// Sending half of a block transfer. An initiate answer (low bits 00) or the server's start request
// (11) starts the first block. An acknowledge (10) either ends the transfer or starts the next
// block from the first unacknowledged segment.
void blockSend(struct_CO_Data* d, uint8_t line, const uint8_t* data) {
    CO_SdoLine& l = lineOf(d, line);
    const uint8_t cs = data[0];
    // A client only gets initiate answers (00) and acknowledges (10); the
    // server's start request 0xA3 carries 11.
    if (l.side == CO_SDO_CLIENT && (cs & 3) == 3) {
        abortLine(d, line, CO_ABORT_LOCAL_CONTROL);
        return;
    }
    // A client's initiate answer naming another object belongs to an earlier request and is
    // dropped.
    if (l.side == CO_SDO_CLIENT && (cs & 3) == 0 && !namesLineObject(l, data)) return;
    restartTimeout(d, line);
    if ((cs & 3) == 0) {
        l.peerCrc = (cs >> 2) & 1;
        if (!blockSizeValid(data[4])) {
            abortLine(d, line, kBlockSizeInvalid);
            return;
        }
        // Byte 4 of the initiate frame carries the peer's block size.
        l.blockSize = data[4];
    } else if ((cs & 3) == 2) {
        if (!blockSizeValid(data[2])) {
            abortLine(d, line, kBlockSizeInvalid);
            return;
        }
        l.blockSize = data[2];
        // Byte 1 is the last segment the peer got in order, and byte 2 its next block size.
        const uint8_t acked = data[1] & 0x7F;
        // When every byte is out and the peer has every segment, the end frame follows, with the
        // unused byte count of the last segment in bits 2-4.
        if ((l.count == 0 || l.offset == l.count) && acked == l.seqNo) {
            sendCommand(d, line, uint8_t(0xC1 | (l.endField << 2)));
            return;
        }
        // Otherwise sending resumes after the acknowledged segments. For example, a block started
        // at offset 70 with 5 segments acknowledged resumes at offset 105.
        l.offset = l.blockStart + 7u * acked;
        if (l.offset > l.count) {
            abortLine(d, line, CO_ABORT_LOCAL_CONTROL);
            return;
        }
    }
    l.blockStart = l.offset;
    l.seqNo = 1;
    // An empty object is sent as a lone last segment, 0x81, with all 7 bytes unused.
    if (l.count == 0) {
        sendCommand(d, line, 0x81);
        l.endField = 7;
        return;
    }
    // Segments 1 to blockSize go out back to back. The last one has bit 7 set and records its
    // unused byte count for the end frame: for example, 10 bytes left give a 7-byte segment, then
    // 0x80 plus its number with 3 bytes, and endField 4.
    while (l.seqNo <= l.blockSize) {
        uint8_t segment[8] = {};
        const uint32_t rest = l.count - l.offset;
        const bool last = rest < 8;
        const uint32_t n = last ? rest : 7;
        segment[0] = uint8_t(last ? (0x80 | l.seqNo) : l.seqNo);
        if (lineToSDO(d, line, n, segment + 1) != 0) {
            abortLine(d, line, CO_ABORT_GENERAL);
            return;
        }
        sendLine(d, line, segment);
        if (last) {
            l.endField = uint8_t(7 - rest);
            return;
        }
        ++l.seqNo;
    }
}

// ---- server side ----------------------------------------------------------

bool takeServerLine(struct_CO_Data* d, uint8_t channel, const uint8_t* data, uint8_t state,
                    uint8_t* line) {
    // With every line taken, the request is refused with an abort that names the requested object.
    if (getSDOfreeLine(d, CO_SDO_SERVER, line) != 0) {
        failedSDO(d, channel, CO_SDO_SERVER, getLe16(data + 1), data[3], CO_ABORT_LOCAL_CONTROL);
        return false;
    }
    initSDOline(d, *line, channel, getLe16(data + 1), data[3], state);
    return true;
}

// Download initiate. An expedited request (bit 1) carries up to 4 bytes, which are written at
// once; a segmented request with bit 0 set announces its size. The 0x60 answer names the object
// from the frame, because an expedited write has already freed the line.
void serverInitiateDownload(struct_CO_Data* d, uint8_t channel, const uint8_t* data) {
    uint8_t line;
    if (!takeServerLine(d, channel, data, CO_SDO_DOWNLOADING, &line)) return;
    CO_SdoLine& l = lineOf(d, line);
    const uint8_t cs = data[0];
    if ((cs & 2) != 0) {
        // Bits 2-3 count unused data bytes: for example, 0x2B (2 unused) gives count 2.
        l.count = 4u - ((cs >> 2) & 3);
        std::memcpy(l.data, data + 4, l.count);
        l.offset = l.count;
        if (uint32_t code = SDOlineToObjdict(d, line)) {
            abortLine(d, line, code);
            return;
        }
        resetSDOline(d, line);
    } else if ((cs & 1) != 0) {
        l.count = getLe32(data + 4);
        if (l.count > kMaxReceive) {
            abortLine(d, line, CO_ABORT_NO_MEMORY);
            return;
        }
    }
    uint8_t answer[8] = {};
    fillInitiate(answer, 0x60, getLe16(data + 1), data[3], 0);
    sendSDO(d, CO_SDO_SERVER, channel, answer);
}

// Upload initiate. The entry is read into the line. More than 4 bytes gets a segmented answer 0x41
// with the size; otherwise an expedited answer carries the data and the line is freed. For
// example, 2 bytes give 0x4B.
void serverInitiateUpload(struct_CO_Data* d, uint8_t channel, const uint8_t* data) {
    uint8_t line;
    if (!takeServerLine(d, channel, data, CO_SDO_UPLOADING, &line)) return;
    if (uint32_t code = objdictToSDOline(d, line)) {
        abortLine(d, line, code);
        return;
    }
    CO_SdoLine& l = lineOf(d, line);
    uint8_t answer[8] = {};
    uint32_t rest = 0;
    getSDOlineRestBytes(d, line, &rest);
    if (rest > 4) {
        fillInitiate(answer, 0x41, l.index, l.subIndex, l.count);
        sendSDO(d, CO_SDO_SERVER, channel, answer);
        return;
    }
    fillInitiate(answer, uint8_t(((4 - rest) << 2) | 0x43), l.index, l.subIndex, 0);
    lineToSDO(d, line, rest, answer + 4);
    resetSDOline(d, line);
    sendSDO(d, CO_SDO_SERVER, channel, answer);
}

// Block upload initiate from a client: stores its block size and the object size, then answers
// 0xC2 with the size. Segments follow the client's 0xA3 start request, through blockSend.
void serverInitiateBlockUpload(struct_CO_Data* d, uint8_t channel, const uint8_t* data) {
    uint8_t line;
    if (!takeServerLine(d, channel, data, CO_SDO_BLOCK_UPLOADING, &line)) return;
    CO_SdoLine& l = lineOf(d, line);
    l.peerCrc = (data[0] >> 2) & 1;
    if (!blockSizeValid(data[4])) {
        abortLine(d, line, kBlockSizeInvalid);
        return;
    }
    l.blockSize = data[4];
    if (uint32_t code = objdictToSDOline(d, line)) {
        abortLine(d, line, code);
        return;
    }
    l.objectSize = l.count;
    uint8_t answer[8] = {};
    fillInitiate(answer, 0xC2, l.index, l.subIndex, l.count);
    sendSDO(d, CO_SDO_SERVER, channel, answer);
}

// Block download initiate: the line goes straight to collecting segments, and the answer carries
// our own block size.
void serverInitiateBlockDownload(struct_CO_Data* d, uint8_t channel, const uint8_t* data) {
    uint8_t line;
    if (!takeServerLine(d, channel, data, CO_SDO_BLOCK_DOWNLOADING, &line)) return;
    CO_SdoLine& l = lineOf(d, line);
    l.rxStep = 1;
    l.peerCrc = (data[0] >> 2) & 1;
    if ((data[0] & 2) != 0) {
        l.objectSize = getLe32(data + 4);
        if (l.objectSize > kMaxReceive) {
            abortLine(d, line, CO_ABORT_NO_MEMORY);
            return;
        }
    }
    uint8_t answer[8] = {};
    fillInitiate(answer, 0xA0, l.index, l.subIndex, kOwnBlockSize);
    sendSDO(d, CO_SDO_SERVER, channel, answer);
}

// Segment of a segmented download: bits 1-3 count unused bytes and bit 0 marks the last segment.
// Each accepted segment is acknowledged with the toggle it carried. Only the last one writes the
// dictionary and frees the line.
void serverDownloadSegment(struct_CO_Data* d, uint8_t line, uint8_t cs, const uint8_t* data) {
    CO_SdoLine& l = lineOf(d, line);
    restartTimeout(d, line);
    if (!toggleInTurn(d, line, cs)) return;
    if (uint32_t code = lineAppend(d, line, 7u - ((cs >> 1) & 7), data + 1)) {
        abortLine(d, line, code);
        return;
    }
    const bool last = (cs & 1) != 0;
    if (last && !receivedAsAnnounced(l)) {
        abortLine(d, line, CO_ABORT_LENGTH);
        return;
    }
    sendCommand(d, line, uint8_t(0x20 | (l.toggle << 4)));
    l.toggle ^= 1;
    if (!last) return;
    if (uint32_t code = SDOlineToObjdict(d, line)) {
        abortLine(d, line, code);
        return;
    }
    resetSDOline(d, line);
}

// Segment request of a segmented upload, answered with up to 7 bytes under the same toggle; the
// answer holding the last bytes frees the line. An object of no bytes gets an empty last segment,
// 0x0F with toggle 0.
void serverUploadSegment(struct_CO_Data* d, uint8_t line, uint8_t cs) {
    CO_SdoLine& l = lineOf(d, line);
    restartTimeout(d, line);
    if (!toggleInTurn(d, line, cs)) return;
    const uint8_t t = l.toggle;
    if (l.count == 0) {
        sendCommand(d, line, uint8_t((t << 4) | 0x0F));
        resetSDOline(d, line);
        return;
    }
    const bool last = l.count - l.offset < 8;
    if (!sendSegment(d, line, t)) {
        abortLine(d, line, CO_ABORT_GENERAL);
        return;
    }
    if (last)
        resetSDOline(d, line);
    else
        l.toggle ^= 1;
}

// Commands that open a transfer: download or upload initiate, or block upload initiate.
bool isInitiateRequest(uint8_t cs) {
    return inRange(cs, 0x20, 0x5F) || (inRange(cs, 0xA0, 0xBF) && (cs & 3) == 0);
}

// Server dispatch. Without an open line only initiate requests start a transfer, an abort is
// ignored and any other command is answered with an abort.
void serverFrame(struct_CO_Data* d, uint8_t channel, const uint8_t* data, bool inUse,
                 uint8_t line) {
    const uint8_t cs = data[0];
    if (!inUse) {
        if (inRange(cs, 0x20, 0x3F))
            serverInitiateDownload(d, channel, data);
        else if (inRange(cs, 0x40, 0x5F))
            serverInitiateUpload(d, channel, data);
        else if (inRange(cs, 0xA0, 0xBF) && (cs & 3) == 0)
            serverInitiateBlockUpload(d, channel, data);
        else if (inRange(cs, 0xC0, 0xDF) && (cs & 1) == 0)
            serverInitiateBlockDownload(d, channel, data);
        else if (!inRange(cs, 0x80, 0x9F))
            failedSDO(d, channel, CO_SDO_SERVER, 0, 0, CO_ABORT_LOCAL_CONTROL);
        return;
    }
    // With a line open, a new initiate request is refused with an abort naming the object it asked
    // for; any other command that fits neither the line's state nor the abort range is refused
    // without naming one.
    const uint8_t state = lineOf(d, line).state;
    // The end of a block upload and an abort both free the line.
    if (state == CO_SDO_BLOCK_DOWNLOADING && cs != kCsAbort)
        blockReceive(d, line, data);
    else if ((state == CO_SDO_BLOCK_UPLOADING && cs == 0xA1) || inRange(cs, 0x80, 0x9F))
        resetSDOline(d, line);
    else if (state == CO_SDO_BLOCK_UPLOADING && (cs == 0xA2 || cs == 0xA3))
        blockSend(d, line, data);
    else if (state == CO_SDO_DOWNLOADING && cs <= 0x1F)
        serverDownloadSegment(d, line, cs, data);
    else if (state == CO_SDO_UPLOADING && inRange(cs, 0x60, 0x7F))
        serverUploadSegment(d, line, cs);
    else if (isInitiateRequest(cs))
        failedSDO(d, channel, CO_SDO_SERVER, getLe16(data + 1), data[3], CO_ABORT_LOCAL_CONTROL);
    else
        failedSDO(d, channel, CO_SDO_SERVER, 0, 0, CO_ABORT_LOCAL_CONTROL);
}

// ---- client side ----------------------------------------------------------

void clientUploadResponse(struct_CO_Data* d, uint8_t line, const uint8_t* data) {
    // Answer to our upload request. An expedited answer (bit 1) carries the data and finishes at
    // once. Otherwise bit 0 says bytes 4-7 hold the size, and the first segment is requested with
    // toggle 0.
    CO_SdoLine& l = lineOf(d, line);
    if (!namesLineObject(l, data)) return;
    // From here on the line takes only segment answers, as clientTransferFrame checks.
    l.answered = true;
    restartTimeout(d, line);
    const uint8_t cs = data[0];
    if ((cs & 2) != 0) {
        const uint32_t size = 4u - ((cs >> 2) & 3);
        if (uint32_t code = lineAppend(d, line, size, data + 4)) {
            abortLine(d, line, code);
            return;
        }
        l.count = size;
        finishClient(d, line);
        return;
    }
    if ((cs & 1) != 0) {
        l.count = getLe32(data + 4);
        if (l.count > kMaxReceive) {
            abortLine(d, line, CO_ABORT_NO_MEMORY);
            return;
        }
    }
    sendCommand(d, line, kCsUploadSegment);
}

// Upload segment: the data is appended and the toggle flips, then the next segment is requested
// unless bit 0 marks this one as last. The last segment checks the size and makes count the total
// received.
void clientUploadSegment(struct_CO_Data* d, uint8_t line, const uint8_t* data) {
    CO_SdoLine& l = lineOf(d, line);
    restartTimeout(d, line);
    const uint8_t cs = data[0];
    if (!toggleInTurn(d, line, cs)) return;
    if (uint32_t code = lineAppend(d, line, 7u - ((cs >> 1) & 7), data + 1)) {
        abortLine(d, line, code);
        return;
    }
    l.toggle ^= 1;
    if ((cs & 1) == 0) {
        sendCommand(d, line, uint8_t(kCsUploadSegment | (l.toggle << 4)));
        return;
    }
    if (!receivedAsAnnounced(l)) {
        abortLine(d, line, CO_ABORT_LENGTH);
        return;
    }
    l.count = l.offset;
    finishClient(d, line);
}

// Finishes when there was nothing to send or everything is out. An expedited download set offset
// to count, so its initiate answer ends it.
void clientDownloadContinue(struct_CO_Data* d, uint8_t line) {
    CO_SdoLine& l = lineOf(d, line);
    if (l.count == 0 || l.offset == l.count) {
        finishClient(d, line);
        return;
    }
    if (!sendSegment(d, line, l.toggle)) abortLine(d, line, CO_ABORT_GENERAL);
}

void clientDownloadResponse(struct_CO_Data* d, uint8_t line, const uint8_t* data) {
    CO_SdoLine& l = lineOf(d, line);
    if (!namesLineObject(l, data)) return;
    l.answered = true;
    restartTimeout(d, line);
    clientDownloadContinue(d, line);
}

// Each segment answer must echo the toggle of the segment it confirms before the next one goes
// out.
void clientDownloadSegmentResponse(struct_CO_Data* d, uint8_t line, uint8_t cs) {
    CO_SdoLine& l = lineOf(d, line);
    restartTimeout(d, line);
    if (!toggleInTurn(d, line, cs)) return;
    l.toggle ^= 1;
    clientDownloadContinue(d, line);
}

void clientPeerAbort(struct_CO_Data* d, uint8_t line, const uint8_t* data) {
    CO_SdoLine& l = lineOf(d, line);
    // An abort answers the request of the object it names: one naming another
    // object, or none, belongs to no request of this transfer.
    if (!namesLineObject(l, data)) return;
    // Bytes 4-7 hold the peer's abort code, which getReadResultNetworkDict and
    // getWriteResultNetworkDict report.
    l.abortCode = getLe32(data + 4);
    l.timer = DelAlarm(l.timer);
    l.state = CO_SDO_ABORTED_BY_PEER;
    if (l.callback != nullptr) l.callback(d, clientNodeId(d, l.channel));
}

// An expedited or segmented transfer takes the answers it expects in turn: before the server has
// answered the initiate request only the initiate response of the same kind (upload or download)
// counts, and every other frame is the leftover of an abandoned transfer, dropped unseen; after it
// only the segment responses of that kind do, and any other frame ends the transfer with an abort.
void clientTransferFrame(struct_CO_Data* d, uint8_t channel, uint8_t line, const uint8_t* data) {
    const CO_SdoLine& l = lineOf(d, line);
    // The top bits of the command are the server command specifier.
    const uint8_t scs = data[0] >> CO_SDO_SPECIFIER_SHIFT;
    const bool upload = l.state == CO_SDO_UPLOADING;
    if (!l.answered) {
        if (scs == (upload ? CO_SDO_SCS_UPLOAD_INIT : CO_SDO_SCS_DOWNLOAD_INIT)) {
            if (upload)
                clientUploadResponse(d, line, data);
            else
                clientDownloadResponse(d, line, data);
        }
        return;
    }
    if (scs != (upload ? CO_SDO_SCS_UPLOAD_SEGMENT : CO_SDO_SCS_DOWNLOAD_SEGMENT))
        failedSDO(d, channel, CO_SDO_CLIENT, 0, 0, CO_ABORT_LOCAL_CONTROL);
    else if (upload)
        clientUploadSegment(d, line, data);
    else
        clientDownloadSegmentResponse(d, line, data[0]);
}

// Client dispatch. Without an open line aborts are ignored and any other frame is refused with an
// abort.
void clientFrame(struct_CO_Data* d, uint8_t channel, const uint8_t* data, bool inUse,
                 uint8_t line) {
    const uint8_t cs = data[0];
    if (!inUse) {
        if (!inRange(cs, 0x80, 0x9F))
            failedSDO(d, channel, CO_SDO_CLIENT, 0, 0, CO_ABORT_LOCAL_CONTROL);
        return;
    }
    const uint8_t state = lineOf(d, line).state;
    // Every frame of a block upload (its segments carry any first byte) goes to the block
    // receiver.
    if (inRange(cs, 0x80, 0x9F) && (state != CO_SDO_BLOCK_UPLOADING || cs == kCsAbort))
        clientPeerAbort(d, line, data);
    else if (state == CO_SDO_BLOCK_UPLOADING)
        blockReceive(d, line, data);
    else if (state == CO_SDO_UPLOADING || state == CO_SDO_DOWNLOADING)
        clientTransferFrame(d, channel, line, data);
    else if (state == CO_SDO_BLOCK_DOWNLOADING && inRange(cs, 0xA0, 0xBF) && (cs & 3) == 1)
        finishClient(d, line);
    else if (state == CO_SDO_BLOCK_DOWNLOADING && inRange(cs, 0xA0, 0xBF))
        blockSend(d, line, data);
    else
        failedSDO(d, channel, CO_SDO_CLIENT, 0, 0, CO_ABORT_LOCAL_CONTROL);
}

// Channel and side that a received COB-ID belongs to; false: not ours.
bool findChannel(struct_CO_Data* d, uint16_t cobId, uint8_t* channel, uint8_t* side) {
    // Server entries match on sub 1, the COB-ID the server receives, and client entries on sub 2.
    // An entry with too few sub-indices ends the search with no match.
    const uint16_t firstServer = d->firstIndex->sdoServer;
    if (firstServer != 0) {
        for (uint16_t pos = firstServer; pos <= d->lastIndex->sdoServer; ++pos) {
            const CO_ObjdictEntry* e = entryAt(d, pos);
            if (e->subCount < 2) return false;
            if (entryValue(e, 1) == cobId) {
                *channel = uint8_t(pos - firstServer);
                *side = CO_SDO_SERVER;
                return true;
            }
        }
    }
    const uint16_t firstClient = d->firstIndex->sdoClient;
    if (firstClient != 0) {
        for (uint16_t pos = firstClient; pos <= d->lastIndex->sdoClient; ++pos) {
            const CO_ObjdictEntry* e = entryAt(d, pos);
            if (e->subCount < 4) return false;
            if (entryValue(e, 2) == cobId) {
                *channel = uint8_t(pos - firstClient);
                *side = CO_SDO_CLIENT;
                return true;
            }
        }
    }
    return false;
}

// Client entry (if any) with sub 3 = 0, pointed at nodeId; false: none free.
bool configureClientFor(struct_CO_Data* d, uint8_t nodeId) {
    // Only an entry whose sub 3 is 0 is taken. For node 5 this writes request COB-ID 0x605, answer
    // COB-ID 0x585 and server node 5.
    const uint16_t first = d->firstIndex->sdoClient;
    if (first == 0) return false;
    for (uint16_t pos = first; pos <= d->lastIndex->sdoClient; ++pos) {
        const CO_ObjdictEntry* e = entryAt(d, pos);
        if (e->subCount < 4 || entryValue(e, 3) != 0) continue;
        uint32_t request = 0x600u + nodeId;
        uint32_t answer = 0x580u + nodeId;
        uint32_t size = 4;
        if (_setODentry(d, e->index, 1, &request, &size, 0, 1) != 0) return false;
        size = 4;
        if (_setODentry(d, e->index, 2, &answer, &size, 0, 1) != 0) return false;
        size = 1;
        return _setODentry(d, e->index, 3, &nodeId, &size, 0, 1) == 0;
    }
    return false;
}

// Common start of a client transfer: a free line of the channel serving
// nodeId, initialised for state. Returns 0 with *line set, or the refusal.
uint8_t startClientLine(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                        uint8_t state, uint8_t dataType, SDOCallback callback, uint8_t* line) {
    // 0xFF means no client entries and 0xFE means none for this node; both are passed back to the
    // caller as the refusal.
    const uint8_t channel = GetSDOClientFromNodeId(d, nodeId);
    if (channel >= 0xFE) return channel;
    uint8_t busy;
    // A channel that already has a transfer open refuses a second one with 0xFF.
    if (getSDOlineOnUse(d, channel, CO_SDO_CLIENT, &busy) == 0) return 0xFF;
    if (getSDOfreeLine(d, CO_SDO_CLIENT, line) != 0) return 0xFF;
    initSDOline(d, *line, channel, index, subIndex, state);
    CO_SdoLine& l = lineOf(d, *line);
    l.dataType = dataType;
    l.callback = callback;
    return 0;
}

// When the first frame can't be sent, the line is freed at once, so no transfer is left waiting
// for its timeout.
uint8_t sendFirstFrame(struct_CO_Data* d, uint8_t line, const uint8_t data[8]) {
    const CO_SdoLine& l = lineOf(d, line);
    if (sendSDO(d, CO_SDO_CLIENT, l.channel, data) != 0) {
        resetSDOline(d, line);
        return 0xFF;
    }
    return 0;
}

}  // namespace

// ---- line management ------------------------------------------------------

uint8_t getSDOfreeLine(struct_CO_Data* d, uint8_t side, uint8_t* line) {
    // Sets only the side; initSDOline must follow to give the line a state.
    for (uint8_t i = 0; i < CO_SDO_LINE_COUNT; ++i) {
        if (d->sdoLines[i].state == CO_SDO_FREE) {
            d->sdoLines[i].side = side;
            *line = i;
            return 0;
        }
    }
    return 0xFF;
}

namespace {
// withLocalAborts decides whether a line aborted locally still counts: getSDOlineOnUse passes over
// such lines, while getSDOlineToClose returns them.
uint8_t findLine(struct_CO_Data* d, uint8_t channel, uint8_t side, bool withLocalAborts,
                 uint8_t* line) {
    for (uint8_t i = 0; i < CO_SDO_LINE_COUNT; ++i) {
        const CO_SdoLine& l = d->sdoLines[i];
        if (l.state == CO_SDO_FREE || (!withLocalAborts && l.state == CO_SDO_ABORTED_LOCALLY))
            continue;
        if (l.channel == channel && l.side == side) {
            *line = i;
            return 0;
        }
    }
    return 0xFF;
}
}  // namespace

uint8_t getSDOlineOnUse(struct_CO_Data* d, uint8_t channel, uint8_t side, uint8_t* line) {
    return findLine(d, channel, side, false, line);
}

uint8_t getSDOlineToClose(struct_CO_Data* d, uint8_t channel, uint8_t side, uint8_t* line) {
    return findLine(d, channel, side, true, line);
}

// Resets every field except two. The side was set by getSDOfreeLine. The timer is restarted first,
// for the transfer states only. The heap buffer is freed before the reset drops its pointer.
uint8_t initSDOline(struct_CO_Data* d, uint8_t line, uint8_t channel, uint16_t index,
                    uint8_t subIndex, uint8_t state) {
    CO_SdoLine& l = lineOf(d, line);
    l.timer = DelAlarm(l.timer);
    if (state >= CO_SDO_DOWNLOADING && state <= CO_SDO_BLOCK_UPLOADING)
        l.timer = SetAlarm(d, line, SDOTimeoutAlarm, CO_SDO_TIMEOUT_MS, 0);
    freeHeap(l);
    const uint8_t side = l.side;
    const CO_TimerHandle timer = l.timer;
    l = CO_SdoLine();
    l.side = side;
    l.timer = timer;
    l.state = state;
    l.channel = channel;
    l.index = index;
    l.subIndex = subIndex;
    return 0;
}

// Stops the timer, frees the heap buffer and returns every field, side included, to its default.
void resetSDOline(struct_CO_Data* d, uint8_t line) {
    CO_SdoLine& l = lineOf(d, line);
    DelAlarm(l.timer);
    freeHeap(l);
    l = CO_SdoLine();
}

void resetSDO(struct_CO_Data* d) {
    for (uint8_t i = 0; i < CO_SDO_LINE_COUNT; ++i) resetSDOline(d, i);
}

uint32_t SDOlineToObjdict(struct_CO_Data* d, uint8_t line) {
    CO_SdoLine& l = lineOf(d, line);
    // count 0 means no size was announced, so all the bytes received are written.
    if (l.count == 0) l.count = l.offset;
    uint32_t size = l.count;
    return _setODentry(d, l.index, l.subIndex, lineBytes(l), &size, 1, 1);
}

uint32_t objdictToSDOline(struct_CO_Data* d, uint8_t line) {
    CO_SdoLine& l = lineOf(d, line);
    uint32_t size = CO_SDO_LINE_BUFFER;
    uint8_t dataType = 0;
    // The entry is first read into the inline buffer. On CO_ABORT_NO_MEMORY it is read again into
    // a heap buffer of the size that size now holds, up to kMaxEntryUpload. The line then holds
    // count bytes, read from offset 0.
    uint32_t code = _getODentry(d, l.index, l.subIndex, l.data, &size, &dataType, 1, 1);
    if (code == CO_ABORT_NO_MEMORY) {
        if (size > kMaxEntryUpload) return CO_ABORT_NO_MEMORY;
        freeHeap(l);
        l.dynData = static_cast<uint8_t*>(std::malloc(size));
        if (l.dynData == nullptr) return CO_ABORT_NO_MEMORY;
        l.dynSize = size;
        code = _getODentry(d, l.index, l.subIndex, l.dynData, &size, &dataType, 1, 1);
    }
    if (code != 0) return code;
    l.count = size;
    l.offset = 0;
    return 0;
}

uint8_t lineToSDO(struct_CO_Data* d, uint8_t line, uint32_t n, uint8_t* dest) {
    CO_SdoLine& l = lineOf(d, line);
    // Reading past count, or a count larger than the inline buffer with no heap buffer, is refused
    // with 0xFF.
    if (l.offset + n > l.count) return 0xFF;
    if (l.count > CO_SDO_LINE_BUFFER && l.dynData == nullptr) return 0xFF;
    std::memcpy(dest, lineBytes(l) + l.offset, n);
    l.offset += n;
    return 0;
}

uint8_t SDOtoLine(struct_CO_Data* d, uint8_t line, uint32_t n, const uint8_t* src) {
    return lineAppend(d, line, n, src) == 0 ? 0 : 0xFF;
}

// Bytes still to send; 0 when count is 0 or offset has passed it.
uint8_t getSDOlineRestBytes(struct_CO_Data* d, uint8_t line, uint32_t* rest) {
    const CO_SdoLine& l = lineOf(d, line);
    *rest = (l.count == 0 || l.offset > l.count) ? 0 : l.count - l.offset;
    return 0;
}

uint8_t setSDOlineRestBytes(struct_CO_Data* d, uint8_t line, uint32_t n) {
    lineOf(d, line).count = n;
    return 0;
}

// ---- sending --------------------------------------------------------------

uint8_t sendSDO(struct_CO_Data* d, uint8_t side, uint8_t channel, const uint8_t data[8]) {
    // The server sends on sub 2 of its entry and the client on sub 1, the reverse of what
    // findChannel matches on receipt. Frames always go out 8 bytes long.
    if (!nodeMaySend(d)) return 0xFF;
    const CO_ObjdictEntry* entry =
        side == CO_SDO_SERVER ? serverEntry(d, channel) : clientEntry(d, channel);
    if (entry == nullptr) return 0xFF;
    CO_CanFrame frame = {};
    if (!CO_cobIdToSend(CO_COBID_KIND_SDO, entryValue(entry, side == CO_SDO_SERVER ? 2 : 1),
                        &frame.cobId))
        return 0xFF;
    frame.len = 8;
    std::memcpy(frame.data, data, 8);
    return driver_canSend(&frame);
}

uint8_t sendSDOabort(struct_CO_Data* d, uint8_t side, uint8_t channel, uint16_t index,
                     uint8_t subIndex, uint32_t abortCode) {
    uint8_t data[8];
    fillInitiate(data, kCsAbort, index, subIndex, abortCode);
    return sendSDO(d, side, channel, data);
}

// A server line is freed at once. A client line stays in CO_SDO_ABORTED_LOCALLY with its code. The
// abort frame is sent even when no line was open.
uint8_t failedSDO(struct_CO_Data* d, uint8_t channel, uint8_t side, uint16_t index,
                  uint8_t subIndex, uint32_t abortCode) {
    uint8_t line;
    if (getSDOlineOnUse(d, channel, side, &line) == 0) {
        if (side == CO_SDO_SERVER) {
            resetSDOline(d, line);
        } else {
            CO_SdoLine& l = lineOf(d, line);
            l.timer = DelAlarm(l.timer);
            l.state = CO_SDO_ABORTED_LOCALLY;
            l.abortCode = abortCode;
        }
    }
    return sendSDOabort(d, side, channel, index, subIndex, abortCode) == 0 ? 0 : 0xFF;
}

// Timeout of a line: the peer gets a timeout abort, and a client's callback is told with the
// server's node ID. The line is then freed unless the callback left another abort code on it.
void SDOTimeoutAlarm(struct_CO_Data* d, uint32_t id) {
    // Ids beyond the line table are ignored.
    if (id >= uint32_t(CO_SDO_LINE_COUNT)) return;
    const uint8_t line = uint8_t(id);
    CO_SdoLine& l = lineOf(d, line);
    // The alarm has fired and its row is free again: drop the handle before
    // anything can reuse the row.
    l.timer = CO_TIMER_NONE;
    l.state = CO_SDO_ABORTED_LOCALLY;
    sendSDOabort(d, l.side, l.channel, l.index, l.subIndex, CO_ABORT_TIMEOUT);
    l.abortCode = CO_ABORT_TIMEOUT;
    const CO_ObjdictEntry* client = l.side == CO_SDO_CLIENT ? clientEntry(d, l.channel) : nullptr;
    if (l.callback != nullptr && client != nullptr) l.callback(d, uint8_t(entryValue(client, 3)));
    if (l.abortCode == CO_ABORT_TIMEOUT) resetSDOline(d, line);
}

void proceedSDO(struct_CO_Data* d, const CO_CanFrame* frame) {
    uint8_t channel = 0;
    uint8_t side = 0;
    if (!findChannel(d, frame->cobId, &channel, &side)) return;
    // SDO frames are always 8 bytes; any other length aborts the channel's transfer.
    if (frame->len != 8) {
        failedSDO(d, channel, side, 0, 0, CO_ABORT_GENERAL);
        return;
    }
    uint8_t line = 0;
    const bool inUse = getSDOlineOnUse(d, channel, side, &line) == 0;
    const uint8_t cs = frame->data[0];
    // First bytes of 0xE0 and up can only be block segments (bit 7 with a sequence number of 0x60
    // or more), so they are dropped unless the line is receiving a block.
    if (cs >= 0xE0) {
        const uint8_t blockState =
            side == CO_SDO_SERVER ? CO_SDO_BLOCK_DOWNLOADING : CO_SDO_BLOCK_UPLOADING;
        if (!inUse || lineOf(d, line).state != blockState) return;
    }
    if (side == CO_SDO_SERVER)
        serverFrame(d, channel, frame->data, inUse, line);
    else
        clientFrame(d, channel, frame->data, inUse, line);
}

// ---- client operations ----------------------------------------------------

uint8_t GetSDOClientFromNodeId(struct_CO_Data* d, uint8_t nodeId) {
    // Returns the channel whose sub 3 is nodeId, or 0xFE when none matches. Returns 0xFF when
    // there are no client entries or the first has fewer than 4 sub-indices.
    const uint16_t first = d->firstIndex->sdoClient;
    if (first == 0 || entryAt(d, first)->subCount < 4) return 0xFF;
    for (uint16_t pos = first; pos <= d->lastIndex->sdoClient; ++pos) {
        if (entryValue(entryAt(d, pos), 3) == nodeId) return uint8_t(pos - first);
    }
    return 0xFE;
}

uint8_t _writeNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                          uint32_t count, uint8_t dataType, const void* data, SDOCallback callback,
                          uint8_t /*endianize*/, uint8_t useBlockMode) {
    // data may be null only for an empty write.
    if (data == nullptr && count != 0) return 0xFF;
    uint8_t line;
    const uint8_t state = useBlockMode ? CO_SDO_BLOCK_DOWNLOADING : CO_SDO_DOWNLOADING;
    if (uint8_t refused =
            startClientLine(d, nodeId, index, subIndex, state, dataType, callback, &line))
        return refused;
    CO_SdoLine& l = lineOf(d, line);
    // count is the total to send; a block download also keeps it in objectSize.
    l.count = count;
    if (useBlockMode) l.objectSize = count;
    // Objects too big for the inline buffer are copied to the heap; without memory the call
    // returns 0xFE.
    if (count > CO_SDO_LINE_BUFFER) {
        l.dynData = static_cast<uint8_t*>(std::malloc(count));
        if (l.dynData == nullptr) {
            // Nothing was sent: free the line at once rather than let it block
            // the node until its time-out.
            resetSDOline(d, line);
            return 0xFE;
        }
        l.dynSize = count;
    }
    if (count != 0) std::memcpy(lineBytes(l), data, count);

    uint8_t frame[8] = {};
    if (useBlockMode) {
        fillInitiate(frame, 0xC2, index, subIndex, count);
    } else if (count <= 4) {
        fillInitiate(frame, uint8_t(((4 - count) << 2) | 0x23), index, subIndex, 0);
        std::memcpy(frame + 4, l.data, count);
        l.offset = count;
    } else {
        fillInitiate(frame, 0x21, index, subIndex, count);
    }
    return sendFirstFrame(d, line, frame);
}

// Upload request: 0xA0 with our block size for a block upload, 0x40 otherwise. The answer arrives
// through proceedSDO.
uint8_t _readNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                         uint8_t dataType, SDOCallback callback, uint8_t useBlockMode) {
    uint8_t line;
    const uint8_t state = useBlockMode ? CO_SDO_BLOCK_UPLOADING : CO_SDO_UPLOADING;
    if (uint8_t refused =
            startClientLine(d, nodeId, index, subIndex, state, dataType, callback, &line))
        return refused;
    uint8_t frame[8] = {};
    if (useBlockMode)
        fillInitiate(frame, kCsBlockUpload, index, subIndex, kOwnBlockSize);
    else
        fillInitiate(frame, kCsUploadInit, index, subIndex, 0);
    return sendFirstFrame(d, line, frame);
}

// Without a callback, the result is read by polling getWriteResultNetworkDict.
uint8_t writeNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                         uint32_t count, uint8_t dataType, const void* data, uint8_t useBlockMode) {
    return _writeNetworkDict(d, nodeId, index, subIndex, count, dataType, data, nullptr, 0,
                             useBlockMode);
}

uint8_t readNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                        uint8_t dataType, uint8_t useBlockMode) {
    return _readNetworkDict(d, nodeId, index, subIndex, dataType, nullptr, useBlockMode);
}

uint8_t writeNetworkDictCallBack(struct_CO_Data* d, uint8_t nodeId, uint16_t index,
                                 uint8_t subIndex, uint32_t count, uint8_t dataType,
                                 const void* data, SDOCallback callback, uint8_t useBlockMode) {
    return _writeNetworkDict(d, nodeId, index, subIndex, count, dataType, data, callback, 0,
                             useBlockMode);
}

uint8_t readNetworkDictCallback(struct_CO_Data* d, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                                uint8_t dataType, SDOCallback callback, uint8_t useBlockMode) {
    return _readNetworkDict(d, nodeId, index, subIndex, dataType, callback, useBlockMode);
}

uint8_t writeNetworkDictCallBackAI(struct_CO_Data* d, uint8_t nodeId, uint16_t index,
                                   uint8_t subIndex, uint32_t count, uint8_t dataType,
                                   const void* data, SDOCallback callback, uint8_t endianize,
                                   uint8_t useBlockMode) {
    // When no client entry serves nodeId, a free one is first pointed at it; if none is free the
    // call returns 0xFF.
    if (GetSDOClientFromNodeId(d, nodeId) == 0xFE && !configureClientFor(d, nodeId)) return 0xFF;
    return _writeNetworkDict(d, nodeId, index, subIndex, count, dataType, data, callback, endianize,
                             useBlockMode);
}

uint8_t readNetworkDictCallbackAI(struct_CO_Data* d, uint8_t nodeId, uint16_t index,
                                  uint8_t subIndex, uint8_t dataType, SDOCallback callback,
                                  uint8_t /*endianize*/) {
    if (GetSDOClientFromNodeId(d, nodeId) == 0xFE && !configureClientFor(d, nodeId)) return 0xFF;
    return _readNetworkDict(d, nodeId, index, subIndex, dataType, callback, 0);
}

// Reads an upload result. A finished transfer copies count bytes out when *size can take them,
// frees the line and returns CO_SDO_FINISHED; a buffer that is too small returns 0x8A and keeps
// the line. A peer abort reports its code, and other states are returned as they are.
uint8_t getReadResultNetworkDict(struct_CO_Data* d, uint8_t nodeId, void* data, uint32_t* size,
                                 uint32_t* abortCode) {
    *abortCode = 0;
    const uint8_t channel = GetSDOClientFromNodeId(d, nodeId);
    uint8_t line;
    if (channel >= 0xFE || getSDOlineOnUse(d, channel, CO_SDO_CLIENT, &line) != 0) {
        *size = 0;
        return CO_SDO_ABORTED_LOCALLY;
    }
    CO_SdoLine& l = lineOf(d, line);
    switch (l.state) {
        case CO_SDO_FINISHED:
            if (*size < l.count || (data == nullptr && l.count != 0)) {
                *size = 0;
                return 0x8A;
            }
            // count equals the bytes received: every finished upload checked it.
            if (l.count != 0) std::memcpy(data, lineBytes(l), l.count);
            *size = l.count;
            resetSDOline(d, line);
            return CO_SDO_FINISHED;
        case CO_SDO_ABORTED_BY_PEER:
            *abortCode = l.abortCode;
            *size = 0;
            return CO_SDO_ABORTED_BY_PEER;
        default:
            return l.state;
    }
}

// Returns the line's state and abort code; only a finished line is freed here.
uint8_t getWriteResultNetworkDict(struct_CO_Data* d, uint8_t nodeId, uint32_t* abortCode) {
    *abortCode = 0;
    const uint8_t channel = GetSDOClientFromNodeId(d, nodeId);
    uint8_t line;
    if (channel >= 0xFE || getSDOlineOnUse(d, channel, CO_SDO_CLIENT, &line) != 0)
        return CO_SDO_ABORTED_LOCALLY;
    CO_SdoLine& l = lineOf(d, line);
    *abortCode = l.abortCode;
    const uint8_t state = l.state;
    if (state == CO_SDO_FINISHED) resetSDOline(d, line);
    return state;
}

// Finds the client line even when it was aborted locally. The peer gets an abort only while a
// transfer runs, and the line is freed either way. Returns 1 when an abort was sent.
uint8_t abortSDOtransfer(struct_CO_Data* d, uint8_t nodeId, uint32_t abortCode) {
    const uint8_t channel = GetSDOClientFromNodeId(d, nodeId);
    if (channel >= 0xFE) return 0xFF;
    uint8_t line;
    if (getSDOlineToClose(d, channel, CO_SDO_CLIENT, &line) != 0) return 0xFF;
    CO_SdoLine& l = lineOf(d, line);
    const bool running = l.state >= CO_SDO_DOWNLOADING && l.state <= CO_SDO_BLOCK_UPLOADING;
    if (running) sendSDOabort(d, CO_SDO_CLIENT, channel, l.index, l.subIndex, abortCode);
    resetSDOline(d, line);
    return running ? 1 : 0;
}

// Frees the line on the given side of the channel serving nodeId, including a line aborted
// locally.
uint8_t closeSDOtransfer(struct_CO_Data* d, uint8_t nodeId, uint8_t side) {
    const uint8_t channel = GetSDOClientFromNodeId(d, nodeId);
    if (channel >= 0xFE) return CO_SDO_ABORTED_LOCALLY;
    uint8_t line;
    if (getSDOlineToClose(d, channel, side, &line) != 0) return 0xFF;
    resetSDOline(d, line);
    return 0;
}
