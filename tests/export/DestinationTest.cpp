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
        // Any other "scheme://" is a URL we cannot deliver to, not a path.
        {"ftp://example.org/seal", Destination::UnsupportedUrl},
        {"FTP://example.org/seal", Destination::UnsupportedUrl},
        {"file:///tmp/seal.bmp", Destination::UnsupportedUrl},
        {"svn+ssh://example.org/seal", Destination::UnsupportedUrl},
        {"x-my.app2://seal", Destination::UnsupportedUrl},
        {"httpx://example.org/seal", Destination::UnsupportedUrl},
        {"https+x://example.org/seal", Destination::UnsupportedUrl},
        // Paths with a colon but no "scheme://" before it.
        {"C:\\seals\\seal.bmp", Destination::LocalPath},
        {"C:/seals/seal.bmp", Destination::LocalPath},
        {"ftp:/example.org/seal", Destination::LocalPath},
        {"://example.org/seal", Destination::LocalPath},
        {"2ftp://example.org/seal", Destination::LocalPath},
        {"seals/ftp://example.org", Destination::LocalPath},
        {"my seal://x", Destination::LocalPath},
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
