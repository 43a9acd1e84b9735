// One kind of host callback (send, receive or upgrade), shared by every device index. Calls of one
// kind never overlap: each runs under the kind's mutex, which is held only around the call and
// never taken by an export. The setter takes the same mutex, so it returns only after a running
// callback of its kind has finished; on a thread that is itself inside a callback it stores at
// once instead (waiting there could wait for the thread of another callback that waits for this
// one). The mutex is recursive: a frame the library sends from inside a send callback is reported
// from inside that callback.
//
// Threads: any. Lock order: a kind's mutex is taken with no lock of the library held, except the
// mutex of another kind when a callback makes the library call one of another kind.
#pragma once

#include <atomic>
#include <mutex>

namespace upgrade {

// True while the calling thread runs a callback of the host (of any kind).
bool insideCallback();

namespace callbackdepth {
// Counts, per thread, the callbacks it is inside of.
void enter();
void leave();
}  // namespace callbackdepth

// Kind tells apart kinds whose function types are the same (send and receive).
template <class Fn, int Kind>
class CallbackSlot {
public:
    void set(Fn fn) {
        if (insideCallback()) {
            m_fn.store(fn);
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_fn.store(fn);
    }

    template <class... Args>
    void call(Args... args) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const Fn fn = m_fn.load();
        if (!fn) return;
        Inside inside;
        fn(args...);
    }

    // True while the calling thread runs a callback of this kind.
    static bool insideThisKind() { return t_depth > 0; }

private:
    struct Inside {
        Inside() {
            ++t_depth;
            callbackdepth::enter();
        }
        ~Inside() {
            --t_depth;
            callbackdepth::leave();
        }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;
    };

    inline static thread_local int t_depth = 0;
    std::recursive_mutex m_mutex;
    std::atomic<Fn> m_fn{nullptr};
};

}  // namespace upgrade
