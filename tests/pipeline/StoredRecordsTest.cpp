// Seals made from the sample images must stay byte-identical across changes to
// how images are loaded and BMPs are written: keys made earlier hold them.
// STAMPWELL_WRITE_STORED_RECORDS=1 rewrites the stored records instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "stampwell/sealdata/pipeline/BuildSealRecord.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

// One sample image and the record file its build must match byte for byte.
struct StoredRecordCase {
    const char* sample;
    const char* record;
    int colourType;
    bool useKMean;
    int width;  // 0: the image's own size
    int height;
};

// The cases cover k-means and threshold colour picking, original and set sizes, and the compressed
// colour type.
const StoredRecordCase kCases[] = {
    {"red-round-seal.png", "red-round-kmeans.rec", 0, true, 0, 0},
    {"blue-oval-seal.png", "blue-oval-kmeans.rec", 0, true, 0, 0},
    {"black-square-seal.png", "black-square-threshold-200x150.rec", 0, false, 200, 150},
    {"red-round-seal.png", "red-round-compressed-160.rec", kCompressedColourType, true, 160, 160},
    {"blue-oval-seal.png", "blue-oval-compressed.rec", kCompressedColourType, true, 0, 0},
};

// Samples and records are found under the source tree named at build time, not under the working
// directory.
std::filesystem::path sourceDir() {
    return STAMPWELL_SOURCE_DIR;
}

TEST(StoredRecordsTest, SamplesMakeTheRecordsStoredBefore) {
    // Any value of the variable, even an empty one or "0", turns on rewriting, since only its
    // presence is tested.
    const bool rewrite = std::getenv("STAMPWELL_WRITE_STORED_RECORDS") != nullptr;
    for (const StoredRecordCase& c : kCases) {
        SCOPED_TRACE(c.record);
        SealImageSettings settings;
        settings.fileName = (sourceDir() / "samples" / c.sample).string();
        settings.kindName = "合同专用章";
        settings.colourType = c.colourType;
        settings.useKMean = c.useKMean;
        // A zero width means the image's own size is used and the set width and height are not
        // consulted.
        settings.useOriginSize = c.width == 0;
        settings.width = c.width;
        settings.height = c.height;
        // Fixed dates, including the IC date, keep the record bytes the same on every run; setData
        // instead stamps today's date.
        settings.startDate = platform::OleDate::fromParts(2025, 1, 1);
        settings.endDate = platform::OleDate::fromParts(2027, 12, 31);
        settings.icDate = platform::OleDate::fromParts(2025, 1, 1);
        testing::CapturedDiagnostics captured;
        const SealBuild built = buildSealRecord(settings, captured.sink());
        ASSERT_TRUE(built.record) << *captured.output << *captured.error;

        const auto stored = sourceDir() / "tests/pipeline/records" / c.record;
        // In rewrite mode the file is written and then read back, so the comparison that follows
        // passes trivially.
        if (rewrite) testing::writeWholeFile(stored, *built.record);
        const auto expected = testing::readWholeFile(stored);
        ASSERT_TRUE(expected) << stored;
        // The whole record is compared, so a change of one byte in the header or pixels fails the
        // case.
        EXPECT_TRUE(*built.record == *expected) << "record differs from " << stored;
    }
}

}  // namespace
}  // namespace stampwell
