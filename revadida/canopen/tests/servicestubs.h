// Recording stand-ins for the stack's services, linked into the core tests so
// that dispatch and state changes can be checked without them: each stand-in
// appends its name to the call log. They are weak, and the core tests define
// every service symbol the core uses, so the library's own services are not
// pulled into these tests.
#pragma once

#include <string>
#include <vector>

namespace canopentest {

std::vector<std::string>& serviceCalls();

}  // namespace canopentest
