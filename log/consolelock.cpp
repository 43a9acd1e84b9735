#include "consolelock.h"

namespace tarvo {

std::mutex& consoleMutex() {
    // Never destroyed: late statements at process exit still write whole lines.
    static std::mutex* const console = new std::mutex();
    return *console;
}

}  // namespace tarvo
