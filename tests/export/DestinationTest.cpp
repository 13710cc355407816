#include <gtest/gtest.h>

#include "stampwell/core/export/Destination.h"

namespace stampwell {
namespace {

TEST(Destination, UrlsAreKnownByTheirSchemeOnly) {
    const struct {
        const char* fileName;
        Destination expected;
    } cases[] = {
        {"http://example.org/seal", Destination::HttpUrl},
        {"HTTP://example.org/seal", Destination::HttpUrl},
        {"https://example.org/seal", Destination::HttpsUrl},
        {"HttpS://127.0.0.1:8443/", Destination::HttpsUrl},
        // A bare host name is a file name, whether or not it resolves.
        {"localhost", Destination::LocalPath},
        {"example.org", Destination::LocalPath},
        {"/tmp/seal.bmp", Destination::LocalPath},
        {"seal.bmp", Destination::LocalPath},
        {"http:/example.org/seal", Destination::LocalPath},
        {"https:", Destination::LocalPath},
        {"ftp://example.org/seal", Destination::LocalPath},
        {"file:///tmp/seal.bmp", Destination::LocalPath},
        {" http://example.org/seal", Destination::LocalPath},
        {"", Destination::LocalPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(destinationOf(c.fileName), c.expected);
    }
}

}  // namespace
}  // namespace stampwell
