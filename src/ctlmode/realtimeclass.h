// The real-time scheduling class of a stream's thread. A stream asks for SCHED_FIFO at a modest
// priority, so that ordinary load on its core cannot delay its wake-ups; a system that does not
// grant it (neither CAP_SYS_NICE nor an RLIMIT_RTPRIO of at least 1) leaves the thread as it was,
// and the stream runs on in the ordinary class.
#pragma once

namespace realtimeclass {

// Above ordinary threads, below the kernel's interrupt threads (50).
constexpr int kPriority = 10;

// Asks for SCHED_FIFO for the calling thread, at kPriority or at the RLIMIT_RTPRIO limit when
// that is lower; threads it starts begin in the ordinary class. True when granted.
bool request();

// Whether the calling thread runs in a real-time class (SCHED_FIFO or SCHED_RR).
bool held();

}  // namespace realtimeclass
