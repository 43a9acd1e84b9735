// The libusb transport on a machine without gs_usb adapters: it enumerates nothing and claims
// nothing, without failing.
#include <gtest/gtest.h>

#include "libusbtransport.h"

namespace gsusb {
namespace {

TEST(LibusbTransport, FindsNoAdapterHereAndRefusesUnknownPaths) {
    LibusbTransport transport;
    for (const std::string& path : transport.enumerate()) {
        EXPECT_TRUE(transport.ownsPath(path)) << path;
    }
    EXPECT_TRUE(transport.ownsPath("usb:1-2.3"));
    EXPECT_FALSE(transport.ownsPath("sim:0"));
    EXPECT_EQ(transport.claim("usb:250-9.9.9"), nullptr);
    EXPECT_EQ(transport.claim("sim:0"), nullptr);
}

}  // namespace
}  // namespace gsusb
