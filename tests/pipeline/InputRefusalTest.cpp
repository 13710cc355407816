// Input that cannot make a good seal is refused before anything is decoded.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "stampwell/sealdata/SealRecord.h"
#include "stampwell/sealdata/pipeline/BuildSealRecord.h"
#include "stampwell/sealdata/pipeline/ImageFileHeader.h"
#include "tests/pipeline/SealImageFiles.h"
#include "tests/pipeline/SyntheticSeals.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/CaseName.h"
#include "tests/support/CraftedImageFiles.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WholeFile.h"

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer, which GCC signals with __SANITIZE_ADDRESS__ and Clang through
// __has_feature; boundAddressSpace reads it.
#define STAMPWELL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STAMPWELL_ADDRESS_SANITIZER 1
#endif
#endif

namespace stampwell {
namespace {

namespace fs = std::filesystem;
using testing::ImageBytes;

// Runs the header reader over an in-memory copy of the bytes, so header tests need no files.
ImageFileHeader headerOf(const ImageBytes& bytes) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return readImageFileHeader(in);
}

// Encodes into memory with OpenCV. A failed encode throws, so a case can never go on to test an
// empty file.
ImageBytes encoded(const cv::Mat& image, const char* extension, std::vector<int> params = {}) {
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(extension, image, bytes, params))
        throw std::runtime_error(std::string("cannot encode ") + extension);
    return bytes;
}

struct EncodedCase {
    const char* what;
    const char* extension;
    std::vector<int> params;
    // Format the header reader should report for this encoding.
    ImageFileFormat format;
};

void PrintTo(const EncodedCase& c, std::ostream* out) {
    *out << c.what;
}

class EncodedImageHeader : public ::testing::TestWithParam<EncodedCase> {};

// Files as OpenCV writes them: the declared size is the decoded one, and for
// the formats with an end marker every shorter prefix is known to be cut.
TEST_P(EncodedImageHeader, SizeMatchesTheDecodedImageAndEveryCutIsSeen) {
    const EncodedCase& c = GetParam();
    // A 37 by 23 crop, odd on both sides so swapped or rounded sizes show up. clone gives the
    // encoder an image of its own.
    const cv::Mat image = testing::kRedRingOnWhite.image()(cv::Rect(0, 0, 37, 23)).clone();
    const ImageBytes file = encoded(image, c.extension, c.params);

    const ImageFileHeader header = headerOf(file);
    EXPECT_EQ(header.format, c.format);
    ASSERT_TRUE(header.size);
    EXPECT_EQ(header.size->width, 37);
    EXPECT_EQ(header.size->height, 23);
    // complete means the file's end was found; the prefix loop below relies on the same flag.
    EXPECT_TRUE(header.complete);

    // Bytes after the end marker are no reason to refuse a file.
    ImageBytes padded = file;
    padded.insert(padded.end(), 100, 0);
    EXPECT_TRUE(headerOf(padded).complete);

    // BMP has no end marker, so a cut BMP cannot be told from a whole one and the prefix loop is
    // skipped.
    if (c.format == ImageFileFormat::Bmp) return;
    // Every prefix from 8 bytes up to one byte short must read as incomplete. The progressive case
    // with restart intervals adds many markers that must not pass for the end.
    for (std::size_t length = 8; length < file.size(); ++length) {
        const ImageBytes cut(file.begin(), file.begin() + static_cast<long>(length));
        ASSERT_FALSE(headerOf(cut).complete) << "cut to " << length << " of " << file.size();
    }
}

// JPEG is covered twice: as a baseline file, and as a progressive one with a restart interval of
// 2.
INSTANTIATE_TEST_SUITE_P(Formats, EncodedImageHeader,
                         ::testing::Values(EncodedCase{"PNG", ".png", {}, ImageFileFormat::Png},
                                           EncodedCase{"JPEG", ".jpg", {}, ImageFileFormat::Jpeg},
                                           EncodedCase{"progressive JPEG with restarts",
                                                       ".jpg",
                                                       {cv::IMWRITE_JPEG_PROGRESSIVE, 1,
                                                        cv::IMWRITE_JPEG_RST_INTERVAL, 2},
                                                       ImageFileFormat::Jpeg},
                                           EncodedCase{"BMP", ".bmp", {}, ImageFileFormat::Bmp}),
                         [](const auto& info) { return testing::caseName(info.param.what); });

struct CraftedCase {
    const char* what;
    ImageBytes bytes;
    ImageFileFormat format;
    // nullopt where the header gives no usable size.
    std::optional<DeclaredSize> size;
    bool complete;
};

// Declared sizes are reported even far above any decode limit; 0x7fffffff square has a pixel count
// that does not fit in 32 bits. A JPEG height of 0 defers to a later DNL marker, so there is no
// size. A negative BMP height marks a top-down image and reads as its positive value. Text and
// empty input are Other with no size, and they count as complete.
TEST(CraftedImageHeader, SizesAndEndMarkersAsDeclared) {
    const CraftedCase cases[] = {
        {"PNG of 26000 x 26000", testing::craftedPng(26000, 26000), ImageFileFormat::Png,
         DeclaredSize{26000, 26000}, true},
        {"PNG without IEND", testing::craftedPng(40, 30, false), ImageFileFormat::Png,
         DeclaredSize{40, 30}, false},
        {"PNG past 32-bit sizes", testing::craftedPng(0x7fffffff, 0x7fffffff), ImageFileFormat::Png,
         DeclaredSize{0x7fffffff, 0x7fffffff}, true},
        {"JPEG", testing::craftedJpeg(65535, 40000), ImageFileFormat::Jpeg,
         DeclaredSize{65535, 40000}, true},
        // The thumbnail's end marker inside APP1 is not the file's own.
        {"JPEG without EOI", testing::craftedJpeg(640, 480, false), ImageFileFormat::Jpeg,
         DeclaredSize{640, 480}, false},
        {"JPEG with height from a later DNL", testing::craftedJpeg(640, 0), ImageFileFormat::Jpeg,
         std::nullopt, true},
        {"bottom-up BMP", testing::craftedBmpHeader(30000, 20000), ImageFileFormat::Bmp,
         DeclaredSize{30000, 20000}, true},
        {"top-down BMP", testing::craftedBmpHeader(30000, -20000), ImageFileFormat::Bmp,
         DeclaredSize{30000, 20000}, true},
        {"BMP of no width", testing::craftedBmpHeader(0, 1), ImageFileFormat::Bmp, std::nullopt,
         true},
        {"text", ImageBytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
         ImageFileFormat::Other, std::nullopt, true},
        {"empty", ImageBytes{}, ImageFileFormat::Other, std::nullopt, true},
    };
    for (const CraftedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageFileHeader header = headerOf(c.bytes);
        EXPECT_EQ(header.format, c.format);
        // Presence is compared first, so a missing size fails plainly; the fields are read only
        // when both sides have one.
        EXPECT_EQ(header.size.has_value(), c.size.has_value());
        if (header.size && c.size) {
            EXPECT_EQ(header.size->width, c.size->width);
            EXPECT_EQ(header.size->height, c.size->height);
        }
        EXPECT_EQ(header.complete, c.complete);
    }
}

// Writes the bytes into the test's folder and returns the path to put in settings.fileName.
std::string writeFile(const testing::TempFolder& folder, const char* name,
                      const ImageBytes& bytes) {
    const std::string path = folder.file(name);
    testing::writeWholeFile(path, bytes);
    return path;
}

// Fixture with a working base: a fresh temp folder, captured diagnostics, and settings for a black
// seal PNG with dates in 2024 to 2026. Each test changes only what it probes.
class InputRefusalTest : public ::testing::Test {
protected:
    testing::TempFolder folder{"stampwell-refusal"};
    testing::CapturedDiagnostics captured;
    SealImageSettings settings;

    InputRefusalTest() {
        settings.kindName = "公章";
        settings.startDate = platform::OleDate::fromParts(2024, 1, 2);
        settings.endDate = platform::OleDate::fromParts(2026, 11, 30, 23, 59, 59);
        settings.icDate = platform::OleDate::fromParts(2024, 1, 1, 9, 30, 0);
        settings.fileName = testing::writeImage(folder, "seal.png", testing::kBlackSeal.image());
    }

    SealBuild build() { return buildSealRecord(settings, captured.sink()); }

    // Joins output and error text, so a check finds a message whichever stream it went to.
    std::string said() const { return *captured.output + *captured.error; }
};

// The first dates each form cannot read back, and the last ones it can.
struct DateCase {
    const char* what;
    RecordForm form;
    int startYear;
    int endYear;
    int icYear;
    // Whether the build should produce a record for these years.
    bool stored;
};

void PrintTo(const DateCase& c, std::ostream* out) {
    *out << c.what;
}

class DateRefusalTest : public InputRefusalTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateRefusalTest, AYearIsStoredOnlyWhenItReadsBack) {
    const DateCase& c = GetParam();
    // colourType picks the form: kCompressedColourType gives the compressed record, 0 the bitmap
    // one.
    settings.colourType = c.form == RecordForm::Compressed ? kCompressedColourType : 0;
    // Months and days differ between the three dates, so a swapped field would show.
    settings.startDate = platform::OleDate::fromParts(c.startYear, 3, 4);
    settings.endDate = platform::OleDate::fromParts(c.endYear, 5, 6, 23, 59, 59);
    settings.icDate = platform::OleDate::fromParts(c.icYear, 7, 8);
    const SealBuild built = build();
    // A refused date yields no record, no raised end, and a message saying it cannot be stored.
    if (!c.stored) {
        EXPECT_FALSE(built.record);
        EXPECT_FALSE(built.endDateRaisedToStart);
        EXPECT_NE(said().find("cannot be stored"), std::string::npos) << said();
        return;
    }
    ASSERT_TRUE(built.record) << said();
    const auto decoded = c.form == RecordForm::Compressed ? decodeCompressedRecord(*built.record)
                                                          : decodeBitmapRecord(*built.record);
    ASSERT_TRUE(decoded);
    // When the build raised the end to the start, the decoded end year is the start year;
    // otherwise it is the end year given.
    const int endYear = built.endDateRaisedToStart ? c.startYear : c.endYear;
    EXPECT_EQ(decoded->dates.startYear, c.startYear);
    EXPECT_EQ(decoded->dates.endYear, endYear);
    EXPECT_EQ(decoded->dates.icYear, c.icYear);
}

// In these cases the bitmap form stores 2000 to 2127 and the compressed form 2000 to 2255; a year
// past either edge is refused. A bitmap end of 1899 before a 2024 start still gives a record,
// since the bitmap form stores the start in the end's place. The compressed form refuses that end,
// and accepts 2128 where the bitmap form does not.
INSTANTIATE_TEST_SUITE_P(
    Years, DateRefusalTest,
    ::testing::Values(
        DateCase{"bitmap 2000 to 2127", RecordForm::Bitmap, 2000, 2127, 2127, true},
        DateCase{"bitmap start 1899", RecordForm::Bitmap, 1899, 2026, 2024, false},
        DateCase{"bitmap start 1999", RecordForm::Bitmap, 1999, 2026, 2024, false},
        DateCase{"bitmap end 2128", RecordForm::Bitmap, 2024, 2128, 2024, false},
        DateCase{"bitmap end 2130", RecordForm::Bitmap, 2024, 2130, 2024, false},
        DateCase{"bitmap end 9999", RecordForm::Bitmap, 2024, 9999, 2024, false},
        DateCase{"bitmap ic 2200", RecordForm::Bitmap, 2024, 2026, 2200, false},
        // The bitmap way stores the start as the end: an end before it is not weighed.
        DateCase{"bitmap end 1899 before the start", RecordForm::Bitmap, 2024, 1899, 2024, true},
        DateCase{"compressed 2000 to 2255", RecordForm::Compressed, 2000, 2255, 2255, true},
        DateCase{"compressed end 2128", RecordForm::Compressed, 2024, 2128, 2024, true},
        DateCase{"compressed end 2256", RecordForm::Compressed, 2024, 2256, 2024, false},
        DateCase{"compressed end 1899 before the start", RecordForm::Compressed, 2024, 1899, 2024,
                 false},
        DateCase{"compressed start 3000", RecordForm::Compressed, 3000, 3001, 2024, false}),
    [](const auto& info) { return testing::caseName(info.param.what); });

struct FileCase {
    const char* what;
    // Builds the input in the folder and returns the path the build should read.
    std::function<std::string(const testing::TempFolder&)> arrange;
    // A fragment the refusal message must contain.
    const char* said;
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.what;
}

class FileRefusalTest : public InputRefusalTest, public ::testing::WithParamInterface<FileCase> {};

// Run in a child: opening a FIFO waits for a writer, and a build that does so
// would hang the run. The bound only stops that; it is no expectation of speed.
TEST_P(FileRefusalTest, NoRecordAndTheReason) {
    const FileCase& c = GetParam();
    settings.fileName = c.arrange(folder);
    const fs::path answer = folder.path() / "answer";
    // The child writes its verdict and messages to answer.partial and then renames it to answer,
    // so the parent sees either nothing or the whole file.
    testing::ForkedChild child([&] {
        const SealBuild built = build();
        const fs::path partial = folder.path() / "answer.partial";
        testing::writeWholeFile(partial, (built.record ? "record\n" : "none\n") + said());
        fs::rename(partial, answer);
        return std::string();
    });
    ASSERT_TRUE(child.started());
    // If the answer never appears, the child is killed and then reaped before the failure is
    // reported.
    const bool ended = testing::eventually([&] { return fs::exists(answer); });
    if (!ended) child.kill();
    child.wait();
    ASSERT_TRUE(ended) << "the build does not end";
    const auto bytes = testing::readWholeFile(answer);
    ASSERT_TRUE(bytes);
    const std::string text(bytes->begin(), bytes->end());
    // A verdict starting with "none" means no record was built.
    EXPECT_EQ(text.substr(0, 5), "none\n");
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
}

// Drops the last count bytes. Two bytes is a JPEG's EOI marker; twelve is a PNG's data-less IEND
// chunk (length, type and CRC).
ImageBytes cutBy(ImageBytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

// Keeps the first half, which cuts well inside the image data.
ImageBytes firstHalf(ImageBytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileRefusalTest,
    ::testing::Values(
        FileCase{"FIFO",
                 [](const testing::TempFolder& f) {
                     // Replaces the fixture's PNG with a FIFO of the same name. A failed mkfifo
                     // throws, so the case cannot pass on a plain file.
                     const std::string path = f.file("seal.png");
                     fs::remove(path);
                     if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
                     return path;
                 },
                 "it is a FIFO, not a regular file"},
        FileCase{"folder", [](const testing::TempFolder& f) { return f.file(""); },
                 "it is a folder, not a regular file"},
        FileCase{"device", [](const testing::TempFolder&) { return "/dev/zero"; },
                 "it is a device, not a regular file"},
        FileCase{"JPEG without its EOI",
                 [](const testing::TempFolder& f) {
                     // Cutting 2 bytes leaves all the image data and removes only the end marker.
                     return writeFile(f, "seal.jpg",
                                      cutBy(encoded(testing::kBlackSeal.image(), ".jpg"), 2));
                 },
                 "the file is cut short (no EOI marker)"},
        FileCase{"half a JPEG",
                 [](const testing::TempFolder& f) {
                     return writeFile(f, "seal.jpg",
                                      firstHalf(encoded(testing::kBlackSeal.image(), ".jpg")));
                 },
                 "the file is cut short (no EOI marker)"},
        FileCase{"PNG without its IEND",
                 [](const testing::TempFolder& f) {
                     return writeFile(f, "seal.png",
                                      cutBy(encoded(testing::kBlackSeal.image(), ".png"), 12));
                 },
                 "the file is cut short (no IEND chunk)"},
        FileCase{"half a PNG",
                 [](const testing::TempFolder& f) {
                     return writeFile(f, "seal.png",
                                      firstHalf(encoded(testing::kBlackSeal.image(), ".png")));
                 },
                 "the file is cut short (no IEND chunk)"}),
    [](const auto& info) { return testing::caseName(info.param.what); });

struct SizeCase {
    const char* what;
    // May both write a file and change settings before the build.
    std::function<void(const testing::TempFolder&, SealImageSettings&)> arrange;
    // A fragment the refusal message must contain.
    const char* said;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.what;
}

class SizeRefusalTest : public InputRefusalTest, public ::testing::WithParamInterface<SizeCase> {};

// Bounds the process's address space to what it has plus 256 MB: the refusal
// needs next to none of it, a decode or resize of these images gigabytes.
// AddressSanitizer reserves terabytes of address space: under it the bound is
// left off and only the refusal itself is checked.
bool boundAddressSpace() {
#ifdef STAMPWELL_ADDRESS_SANITIZER
    // No bound under AddressSanitizer; reporting success lets the refusal checks still run.
    return true;
#else
    // The first field of /proc/self/statm is the process's total size in pages.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    // The limit is the current size plus 256 MiB (256 << 20 bytes). For example, 50000 pages of
    // 4096 bytes give 204800000 bytes plus 268435456.
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    // Soft and hard limits are equal, so that process cannot raise the bound again. It is only set
    // inside runInChild below.
    const rlimit bound{limit, limit};
    return ::setrlimit(RLIMIT_AS, &bound) == 0;
#endif
}

TEST_P(SizeRefusalTest, RefusedFromTheHeaderWithinLittleMemory) {
    const SizeCase& c = GetParam();
    c.arrange(folder, settings);
    // runInChild keeps the bound out of the test process. The child returns its verdict and
    // messages as its output.
    const testing::ChildOutcome outcome = testing::runInChild([&] {
        if (!boundAddressSpace()) return std::string("setrlimit failed");
        const SealBuild built = build();
        return (built.record ? "record\n" : "none\n") + said();
    });
    // A crash, for example from an allocation that hits the bound, fails here rather than as a
    // missing message.
    ASSERT_TRUE(outcome.exitedCleanly()) << "status " << outcome.status;
    EXPECT_EQ(outcome.output.substr(0, 5), "none\n") << outcome.output;
    EXPECT_NE(outcome.output.find(c.said), std::string::npos) << outcome.output;
}

// 26000 × 26000 = 676000000, 12000 × 12000 = 144000000, 40000 × 17000 = 680000000 and 65000 ×
// 65000 all exceed the 50000000-pixel cap. 5000 × 5000 = 25000000 and 8000 × 6000 = 48000000 pass
// that cap but are too large for their record: the first in full colour, the second as a bitmap
// stored uncropped.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeRefusalTest,
    ::testing::Values(
        SizeCase{"PNG of 26000 x 26000",
                 [](const testing::TempFolder& f, SealImageSettings& s) {
                     s.fileName = writeFile(f, "huge.png", testing::craftedPng(26000, 26000));
                 },
                 "of 26000 x 26000 pixels is larger than the 50000000 pixels"},
        SizeCase{"PNG of 2^32 - 1 square",
                 [](const testing::TempFolder& f, SealImageSettings& s) {
                     s.fileName =
                         writeFile(f, "huge.png", testing::craftedPng(0xffffffff, 0xffffffff));
                 },
                 "of 4294967295 x 4294967295 pixels is larger than the 50000000 pixels"},
        SizeCase{"JPEG of 65000 x 65000 resized small",
                 [](const testing::TempFolder& f, SealImageSettings& s) {
                     s.fileName = writeFile(f, "huge.jpg", testing::craftedJpeg(65000, 65000));
                     // A small target size does not spare the source; its declared size still
                     // counts.
                     s.useOriginSize = false;
                     s.width = 200;
                     s.height = 200;
                 },
                 "of 65000 x 65000 pixels is larger than the 50000000 pixels"},
        SizeCase{"BMP of 12000 x 12000 full colour",
                 [](const testing::TempFolder& f, SealImageSettings& s) {
                     s.fileName = writeFile(f, "huge.bmp", testing::craftedBmpHeader(12000, 12000));
                     s.colourType = kCompressedColourType;
                 },
                 "of 12000 x 12000 pixels is larger than the 50000000 pixels"},
        SizeCase{"set size 40000 x 17000",
                 [](const testing::TempFolder&, SealImageSettings& s) {
                     s.useOriginSize = false;
                     s.width = 40000;
                     s.height = 17000;
                 },
                 "Seal image of 40000 x 17000 pixels is larger than the 50000000 pixels"},
        SizeCase{"full colour set size 5000 x 5000",
                 [](const testing::TempFolder&, SealImageSettings& s) {
                     s.colourType = kCompressedColourType;
                     s.useOriginSize = false;
                     s.width = 5000;
                     s.height = 5000;
                 },
                 "Seal image of 5000 x 5000 pixels is too large for a seal record"},
        SizeCase{"bitmap without k-means, PNG of 8000 x 6000",
                 [](const testing::TempFolder& f, SealImageSettings& s) {
                     s.fileName = writeFile(f, "large.png", testing::craftedPng(8000, 6000));
                     // Without k-means the whole image is stored, so all 8000 × 6000 pixels count
                     // against the bitmap record.
                     s.useKMean = false;
                 },
                 "Seal image of 8000 x 6000 pixels is too large for a seal record"}),
    [](const auto& info) { return testing::caseName(info.param.what); });

// Only the stored image counts against the bitmap record: with k-means that is
// the seal's bounding box, which can fit where the whole image does not.
TEST_F(InputRefusalTest, BitmapBoundWeighsTheImageThatIsStored) {
    // The circle has radius 60 and thickness 6, so it spans roughly 127 pixels. Its padded box is
    // far below a quarter of the page.
    cv::Mat page(700, 800, CV_8UC3, cv::Scalar::all(245));  // 560000 pixels
    cv::circle(page, {400, 350}, 60, cv::Scalar(40, 40, 200), 6);
    settings.fileName = testing::writeImage(folder, "page.png", page);

    const SealBuild cropped = build();
    ASSERT_TRUE(cropped.record) << said();
    const cv::Mat stored = testing::decodeBmp(decodeBitmapRecord(*cropped.record)->bmp);
    EXPECT_LT(stored.total(), page.total() / 4);

    // The same page without k-means would store all 800 × 700 pixels, so the build is refused.
    settings.useKMean = false;
    EXPECT_FALSE(build().record);
    EXPECT_NE(said().find("800 x 700 pixels is too large for a seal record"), std::string::npos)
        << said();
}

TEST_F(InputRefusalTest, HostGeneratorStateIsKept) {
    // A recognisable state; the build must leave it exactly as it found it.
    cv::theRNG().state = 0x0123456789abcdefULL;
    const SealBuild first = build();
    ASSERT_TRUE(first.record) << said();
    EXPECT_EQ(cv::theRNG().state, 0x0123456789abcdefULL);

    // Seals stay repeatable whatever state the host left.
    cv::theRNG().state = 42;
    EXPECT_EQ(build().record, first.record);
    EXPECT_EQ(cv::theRNG().state, 42u);
}

}  // namespace
}  // namespace stampwell
