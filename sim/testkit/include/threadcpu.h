// threadcpu.h - the CPU time of chosen threads of this process, for tests and benchmarks that
// must tell the threads of the code under test (those an adapter's open started, say) from the
// in-process simulator's. Linux only (/proc/self/task); any thread; no state.
#pragma once

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

namespace simkit {

// The ids of this process's threads now.
inline std::set<long> threadIds() {
    std::set<long> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ids.insert(std::stol(entry->d_name));
        closedir(tasks);
    }
    return ids;
}

// The threads of this process now that are not in before (those started since before was taken).
inline std::set<long> threadsStartedSince(const std::set<long>& before) {
    std::set<long> started;
    for (const long id : threadIds())
        if (!before.count(id)) started.insert(id);
    return started;
}

// Milliseconds of CPU the threads of ids have run so far, by the scheduler's own count (a thread
// that has ended counts nothing).
inline double threadsCpuMs(const std::set<long>& ids) {
    double ms = 0;
    for (const long id : ids) {
        std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/schedstat");
        unsigned long long runNs = 0;
        if (stat >> runNs) ms += double(runNs) / 1e6;
    }
    return ms;
}

// The state letter the scheduler gives the thread of id tid ('S' while it sleeps, waiting for a
// lock or a condition, say); '?' when it is gone.
inline char threadState(long tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

}  // namespace simkit
