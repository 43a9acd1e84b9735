// Logging while the process exits: a child process logs from a static destructor that runs after
// the registry's would have, and from a thread that keeps logging through exit.
#include <sys/wait.h>

#include <cstdio>

#include "logtestsupport.h"

namespace {

TEST(ExitLogging, LateStatementsAreWrittenAndTheProcessExitsCleanly) {
    for (int run = 0; run < 3; ++run) {
        FILE* child = popen(TARVO_EXIT_PROBE, "r");
        ASSERT_NE(child, nullptr);
        std::string out;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, child)) > 0;) {
            out.append(buffer, n);
        }
        const int status = pclose(child);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << out;
        EXPECT_EQ(WEXITSTATUS(status), 0) << out;
        EXPECT_NE(out.find("[late]\t[LEVEL_INFO]"), std::string::npos) << out;
        EXPECT_NE(out.find("from a static destructor\n"), std::string::npos) << out;
        EXPECT_NE(out.find("from a thread\n"), std::string::npos) << out;
    }
}

}  // namespace
