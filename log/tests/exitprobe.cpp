// Child program of the exit test. Its static object is constructed before the registry's first
// use, so its destructor runs after anything that a registry destroyed at exit would have torn
// down; a detached thread keeps logging until the process is gone.
#include <atomic>
#include <thread>

#include "tarvo_log.h"

namespace {

std::atomic<bool> threadLogged{false};

struct LateStatement {
    ~LateStatement() {
        LOG_Helper("late", 2, __FILE__, __LINE__).getSS() << "from a static destructor";
    }
};
LateStatement lateStatement;

}  // namespace

int main() {
    std::thread([] {
        for (;;) {
            LOG_Helper("busy", 2, __FILE__, __LINE__).getSS() << "from a thread";
            threadLogged = true;
        }
    }).detach();
    while (!threadLogged) {
        std::this_thread::yield();
    }
    return 0;
}
