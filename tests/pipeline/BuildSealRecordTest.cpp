/*
 * Tests buildSealRecord, which loads the image named in SealImageSettings, turns it into a seal
 * image and packs it with the kind name and three dates into a record. The record takes the bitmap
 * form, or the compressed form when colourType is kCompressedColourType. Each test writes an image
 * into a temporary folder and adjusts the fixture's default settings. It then builds and decodes
 * the record with decodeBitmapRecord or decodeCompressedRecord to compare pixels and dates.
 * Captured standard output and error carry the reasons a build gives no record.
 */
#include <gtest/gtest.h>

#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/pipeline/BuildSealRecord.h"
#include "tests/pipeline/SealImageFiles.h"
#include "tests/pipeline/SyntheticSeals.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/CaseName.h"
#include "tests/support/HandMadeBmp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

using testing::kWhitePixel;
using testing::sameImage;
using testing::SyntheticSeal;

class BuildSealRecordTest : public ::testing::Test {
protected:
    testing::TempFolder folder{"stampwell-pipeline"};
    testing::CapturedDiagnostics captured;
    SealImageSettings settings;

    // Only year, month and day reach the record, so the end's 23:59:59 and the IC date's 9:30 are
    // not stored.
    BuildSealRecordTest() {
        settings.kindName = "公章";
        settings.startDate = platform::OleDate::fromParts(2024, 1, 2);
        settings.endDate = platform::OleDate::fromParts(2026, 11, 30, 23, 59, 59);
        settings.icDate = platform::OleDate::fromParts(2024, 1, 1, 9, 30, 0);
    }

    SealBuild build() { return buildSealRecord(settings, captured.sink()); }

    // The stored seal image of a bitmap record, decoded back to pixels.
    cv::Mat bitmapSeal(const SealBuild& built) {
        // With no record this returns an empty image, so the comparison fails instead of
        // dereferencing nothing.
        if (!built.record) return {};
        const auto decoded = decodeBitmapRecord(*built.record);
        EXPECT_TRUE(decoded) << "record does not decode";
        return decoded ? testing::decodeBmp(decoded->bmp) : cv::Mat();
    }
};

class SyntheticSealTest : public BuildSealRecordTest,
                          public ::testing::WithParamInterface<SyntheticSeal> {};

TEST_P(SyntheticSealTest, StoresTheTwoColourSeal) {
    const SyntheticSeal& seal = GetParam();
    settings.fileName = testing::writeImage(folder, "seal.png", seal.image());
    const SealBuild built = build();
    ASSERT_TRUE(built.record) << *captured.output << *captured.error;
    EXPECT_TRUE(sameImage(bitmapSeal(built), seal.expectedSeal()));
    const auto decoded = decodeBitmapRecord(*built.record);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kindName, "公章");
    EXPECT_EQ(decoded->dates, (SealDates{2024, 1, 2, 2026, 11, 30, 2024, 1, 1}));
    EXPECT_FALSE(built.endDateRaisedToStart);
    EXPECT_EQ(*captured.error, "");

    // The same file gives the same record again.
    EXPECT_EQ(build().record, built.record);
}

// Three synthetic seals, each test named after its seal.
INSTANTIATE_TEST_SUITE_P(Seals, SyntheticSealTest,
                         ::testing::Values(testing::kRedRingOnWhite, testing::kBlueSealOnGreyPaper,
                                           testing::kBlackSeal),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildSealRecordTest, WithoutKMeansTheWholeImageIsStored) {
    // Light paper and dark red ink; every pixel becomes white or the seal's red.
    cv::Mat image(20, 16, CV_8UC3);
    // Seed 3 gives the same image on every run; every channel of every pixel falls between 225 and
    // 255.
    cv::RNG(3).fill(image, cv::RNG::UNIFORM, 225, 256);
    cv::Mat mask(image.size(), CV_8U, cv::Scalar(0));
    cv::rectangle(mask, {3, 4}, {9, 12}, cv::Scalar(255), cv::FILLED);
    // BGR (40, 40, 190), dark red ink, fills the rectangle from (3, 4) to (9, 12).
    image.setTo(cv::Scalar(40, 40, 190), mask);
    settings.fileName = testing::writeImage(folder, "seal.png", image);
    settings.useKMean = false;

    // Paper becomes pure white and ink pure red (0, 0, 255).
    cv::Mat expected(image.size(), CV_8UC3, cv::Scalar::all(255));
    expected.setTo(cv::Scalar(0, 0, 255), mask);
    EXPECT_TRUE(sameImage(bitmapSeal(build()), expected));
}

TEST_F(BuildSealRecordTest, WidthIsPaddedWithWhiteBeforeResizing) {
    // 101 wide, inked up to the last column: columns 101 to 103 are the padding.
    cv::Mat image(20, 101, CV_8UC3, cv::Scalar::all(255));
    // Red covers columns 50 to 100, reaching the image's right edge.
    image(cv::Rect(50, 0, 51, 20)).setTo(cv::Scalar(0, 0, 255));
    settings.fileName = testing::writeImage(folder, "seal.png", image);
    settings.useKMean = false;
    // 101 rounded up to a multiple of four is 104.
    cv::Mat expected(20, 104, CV_8UC3, cv::Scalar::all(255));
    expected(cv::Rect(50, 0, 51, 20)).setTo(cv::Scalar(0, 0, 255));
    EXPECT_TRUE(sameImage(bitmapSeal(build()), expected));

    // Upscaled by 2: each padded column, white ones included, doubles.
    settings.useOriginSize = false;
    // 208 is 2 × 104, so every padded column doubles. The red run starts at 2 × 50 = 100 and is 2
    // × 51 = 102 wide.
    settings.width = 208;
    settings.height = 40;
    cv::Mat doubled(40, 208, CV_8UC3, cv::Scalar::all(255));
    doubled(cv::Rect(100, 0, 102, 40)).setTo(cv::Scalar(0, 0, 255));
    EXPECT_TRUE(sameImage(bitmapSeal(build()), doubled));
}

TEST_F(BuildSealRecordTest, SetSizeIsRoundedUpToAMultipleOfFour) {
    cv::Mat image(30, 60, CV_8UC3, cv::Scalar::all(255));
    image(cv::Rect(10, 5, 30, 20)).setTo(cv::Scalar(0, 0, 255));
    settings.fileName = testing::writeImage(folder, "seal.png", image);
    settings.useKMean = false;
    settings.useOriginSize = false;
    // 101 becomes 104. Height 50 is not a multiple of four yet is kept, so only the width is
    // rounded.
    settings.width = 101;
    settings.height = 50;
    EXPECT_EQ(bitmapSeal(build()).size(), cv::Size(104, 50));
}

TEST_F(BuildSealRecordTest, CompressedWayWhitensPaperTones) {
    struct Pixel {
        cv::Vec3b in;  // blue, green, red
        bool whitened;
    };
    // Saturation is (max − min) / max and value is max / 255. For example, (250 − 199) / 250 =
    // 0.204 and 190 / 255 = 0.745.
    const Pixel pixels[] = {
        {{230, 205, 210}, true},   // every channel at least 200
        {{190, 180, 180}, true},   // saturation 0.053, value 0.745
        {{199, 250, 250}, false},  // saturation 0.204
        {{200, 200, 199}, true},   // saturation 0.005
        {{0, 0, 200}, false},      // red ink
        {{150, 100, 100}, false},  // saturation 0.333
        {{100, 100, 100}, false},  // grey, value 0.392
        {{255, 255, 255}, true},
    };
    cv::Mat image(1, 8, CV_8UC3);
    cv::Mat expected(1, 8, CV_8UC3);
    for (int i = 0; i < 8; ++i) {
        image.at<cv::Vec3b>(0, i) = pixels[i].in;
        expected.at<cv::Vec3b>(0, i) = pixels[i].whitened ? kWhitePixel : pixels[i].in;
    }
    settings.fileName = testing::writeImage(folder, "seal.png", image);
    // Only the compressed way whitens paper tones; bitmapSeal cannot be used, since this record
    // decodes only as compressed.
    settings.colourType = kCompressedColourType;
    const SealBuild built = build();
    ASSERT_TRUE(built.record) << *captured.output;
    const auto decoded = decodeCompressedRecord(*built.record);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(sameImage(testing::decodeBmp(decoded->bmp), expected));
    EXPECT_EQ(decoded->kindName, "公章");
    EXPECT_EQ(decoded->dates, (SealDates{2024, 1, 2, 2026, 11, 30, 2024, 1, 1}));
}

// The bitmap way raises the end to the start; a compressed seal that would
// never be valid is refused.
TEST_F(BuildSealRecordTest, EndBeforeStartIsRaisedOnTheBitmapWayAndRefusedOnTheCompressedWay) {
    settings.fileName = testing::writeImage(folder, "seal.png", testing::kBlackSeal.image());
    settings.startDate = platform::OleDate::fromParts(2024, 6, 10);
    // The end is nine days before the start.
    settings.endDate = platform::OleDate::fromParts(2024, 6, 1, 23, 59, 59);

    const SealBuild bitmap = build();
    ASSERT_TRUE(bitmap.record);
    EXPECT_TRUE(bitmap.endDateRaisedToStart);
    // The end is raised to the start's date, 2024-06-10.
    EXPECT_EQ(decodeBitmapRecord(*bitmap.record)->dates,
              (SealDates{2024, 6, 10, 2024, 6, 10, 2024, 1, 1}));

    settings.colourType = kCompressedColourType;
    const SealBuild compressed = build();
    EXPECT_FALSE(compressed.record);
    EXPECT_FALSE(compressed.endDateRaisedToStart);
    EXPECT_NE(captured.output->find("is before its start date 2024-06-10"), std::string::npos)
        << *captured.output;

    // Nothing is compared when either date is invalid.
    settings.colourType = 0;
    // There is no 30 February, so the start is invalid and the end is kept as given.
    settings.startDate = platform::OleDate::fromParts(2024, 2, 30);
    const SealBuild invalidStart = build();
    ASSERT_TRUE(invalidStart.record);
    EXPECT_FALSE(invalidStart.endDateRaisedToStart);
    EXPECT_EQ(decodeBitmapRecord(*invalidStart.record)->dates,
              (SealDates{1999, -1, -1, 2024, 6, 1, 2024, 1, 1}));  // 255 read back signed
}

struct FailureCase {
    const char* what;
    // arrange runs after the default seal image has been written and may replace the file or
    // change the size settings.
    std::function<void(SealImageSettings&, const testing::TempFolder&)> arrange;
    const char* errorText;   // expected in standard error, or null
    const char* outputText;  // expected in standard output, or null
};

// Lets gtest print the case's what text instead of the bytes of its std::function.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.what;
}

class BuildFailureTest : public BuildSealRecordTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BuildFailureTest, GivesNoRecordAndSaysWhy) {
    const FailureCase& c = GetParam();
    // Every case must fail in both forms. Captures are emptied before each pass so text from the
    // first pass cannot satisfy the second.
    for (int colourType : {0, kCompressedColourType}) {
        SCOPED_TRACE(colourType);
        *captured.output = "";
        *captured.error = "";
        // Settings carry over between passes, so the file name and colour type are set again
        // before arrange changes what its case needs.
        settings.fileName = testing::writeImage(folder, "seal.png", testing::kBlackSeal.image());
        settings.colourType = colourType;
        c.arrange(settings, folder);
        const SealBuild built = build();
        EXPECT_FALSE(built.record);
        EXPECT_FALSE(built.endDateRaisedToStart);
        if (c.errorText != nullptr) {
            EXPECT_NE(captured.error->find(c.errorText), std::string::npos) << *captured.error;
        } else {
            EXPECT_EQ(*captured.error, "");
        }
        if (c.outputText != nullptr) {
            EXPECT_NE(captured.output->find(c.outputText), std::string::npos) << *captured.output;
        }
    }
}

// A BMP file that declares a zero-wide image.
std::vector<std::uint8_t> zeroWidthBmp() {
    // Zero pixels wide and one pixel high.
    return testing::solidBmp(0, 1, BgrColour{0, 0, 0});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildFailureTest,
    ::testing::Values(FailureCase{"missing file",
                                  [](SealImageSettings& s, const testing::TempFolder& f) {
                                      s.fileName = f.file("missing.png");
                                  },
                                  "Can not load image ", nullptr},
                      FailureCase{"not an image",
                                  [](SealImageSettings& s, const testing::TempFolder& f) {
                                      s.fileName = f.file("seal.bmp");
                                      testing::writeWholeFile(s.fileName, "not an image");
                                  },
                                  "Can not load image ", nullptr},
                      FailureCase{"zero-sized image",
                                  [](SealImageSettings& s, const testing::TempFolder& f) {
                                      s.fileName = f.file("empty.bmp");
                                      testing::writeWholeFile(s.fileName, zeroWidthBmp());
                                  },
                                  "Can not load image ", nullptr},
                      FailureCase{"no file name",
                                  [](SealImageSettings& s, const testing::TempFolder&) {
                                      // An empty name gives the message with nothing after it.
                                      s.fileName.clear();
                                  },
                                  "Can not load image \n", nullptr},
                      FailureCase{"origin size off, size never set",
                                  [](SealImageSettings& s, const testing::TempFolder&) {
                                      // Width and height keep their defaults, which the output
                                      // reports as never having been set.
                                      s.useOriginSize = false;
                                  },
                                  nullptr, "call setImgSize"},
                      FailureCase{"zero width",
                                  [](SealImageSettings& s, const testing::TempFolder&) {
                                      s.useOriginSize = false;
                                      s.width = 0;
                                      s.height = 50;
                                  },
                                  nullptr, "Seal image size 0 x 50 is not usable"},
                      FailureCase{"negative height",
                                  [](SealImageSettings& s, const testing::TempFolder&) {
                                      s.useOriginSize = false;
                                      s.width = 50;
                                      s.height = -2;
                                  },
                                  nullptr, "Seal image size 50 x -2 is not usable"},
                      FailureCase{"kind text with no GBK form",
                                  [](SealImageSettings& s, const testing::TempFolder&) {
                                      // The kind text cannot be converted to GBK, so packing fails
                                      // and the output names the seal record.
                                      s.kindName = "Seal \xF0\x9F\x98\x80";  // an emoji
                                  },
                                  nullptr, "seal record of image"}),
    [](const auto& info) { return testing::caseName(info.param.what); });

TEST_F(BuildSealRecordTest, OversizedRecordsAreRefused) {
    settings.fileName = testing::writeImage(folder, "seal.png", testing::kBlackSeal.image());
    settings.useKMean = false;
    settings.useOriginSize = false;
    settings.width = 800;
    // (65535 − 120) × 8 = 523320, and 800 × 700 = 560000 is over it.
    settings.height = 700;  // 560000 pixels: over the (65535 - 120) * 8 a bitmap record holds
    // The end is before the start, so a refused build shows it does not raise the end.
    settings.endDate = platform::OleDate::fromParts(2023, 12, 31);  // before the start
    const SealBuild refused = build();
    EXPECT_FALSE(refused.record);
    EXPECT_FALSE(refused.endDateRaisedToStart) << "a refused seal changes no setting";
    EXPECT_NE(captured.output->find("too large for a seal record"), std::string::npos);

    // 800 × 650 = 520000, which is within 523320, and that record also raises the end.
    settings.height = 650;  // 520000 pixels fit
    const SealBuild made = build();
    EXPECT_TRUE(made.record);
    EXPECT_TRUE(made.endDateRaisedToStart);

    // The compressed form holds BMP files up to the reader's limit only.
    *captured.output = "";
    settings.colourType = kCompressedColourType;
    settings.endDate = platform::OleDate::fromParts(2026, 11, 30, 23, 59, 59);
    settings.width = 4800;
    settings.height = 4700;
    // A 54-byte header plus 3 bytes for each of 4800 × 4700 pixels is 67680054 bytes. Rows of
    // 14400 bytes need no padding.
    ASSERT_GT(54 + 3ULL * 4800 * 4700, kMaxSealBmpBytes);
    EXPECT_FALSE(build().record);
    EXPECT_NE(captured.output->find("too large for a seal record"), std::string::npos);
}

}  // namespace
}  // namespace stampwell
