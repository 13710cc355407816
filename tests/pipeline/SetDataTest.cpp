/*
 * Runs CStampwellCtrl::setData against two backends on key kind 12: an in-memory key and one over
 * the Gm3000Key print file. The fixture creates the key, a temporary folder, captured diagnostics
 * and then the control, which is built from the key's route factory. SetUp connects, sets the
 * password, writes the black synthetic seal as a PNG, and sets the kind and dates. The tests cover
 * listing, the nine-seal limit, free space, unusable images or sizes, and the end-date correction.
 * Each refused write must leave the key's stored bytes unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "stampwell/common/ResultCode.h"
#include "stampwell/core/StampwellCtrl.h"
#include "tests/pipeline/SealImageFiles.h"
#include "tests/pipeline/SyntheticSeals.h"
#include "tests/support/CapturedDiagnostics.h"
#include "tests/support/MemoryKey.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualGm3000Key.h"
#include "tests/support/WholeFile.h"

namespace stampwell {
namespace {

constexpr const char* kKind = "合同专用章";
using Bytes = std::vector<std::uint8_t>;

// A key on KeyKind 12 as the control tests see it: what it stores and how much
// room it reports.
class KeyUnderTest {
public:
    virtual ~KeyUnderTest() = default;
    // How the control is to make its routes.
    virtual RouteFactory routes() { return makeRoute; }
    virtual void attach(CStampwellCtrl& ctrl) = 0;
    virtual std::optional<Bytes> stored() const = 0;
    virtual void setFreeSpace(int bytes) = 0;
};

class InMemoryKey final : public KeyUnderTest {
public:
    // key_ is handed to standInRoute, and stored and setFreeSpace dereference it, so they rely on
    // the control having been built from this factory, as the fixture does.
    RouteFactory routes() override { return testing::standInRoute(12, key_); }
    // Region 12 selects the key kind both backends serve.
    void attach(CStampwellCtrl& ctrl) override { ctrl.setRegion(12); }
    std::optional<Bytes> stored() const override { return key_->stored; }
    void setFreeSpace(int bytes) override { key_->freeSize = bytes; }

private:
    testing::MemoryKey* key_ = nullptr;  // owned by the control
};

// The BeiJingKey backend over the virtual GM3000 print-file library.
class Gm3000Key final : public KeyUnderTest {
public:
    void attach(CStampwellCtrl& ctrl) override { ctrl.setRegion(12); }
    std::optional<Bytes> stored() const override { return key_.printFile(); }
    // Capacity becomes the current print file size plus the requested room. A 3000-byte file with
    // setFreeSpace(499) gets a capacity of 3499, leaving 499 bytes free.
    void setFreeSpace(int bytes) override {
        const auto file = key_.printFile();
        key_.setCapacity(static_cast<std::uint32_t>((file ? file->size() : 0) + bytes));
    }

private:
    testing::VirtualGm3000Key key_;
};

// name labels the test instance; make builds a fresh key for every test.
struct KeyCase {
    const char* name;
    std::function<std::unique_ptr<KeyUnderTest>()> make;
};

// Lets gtest print the parameter by its name.
void PrintTo(const KeyCase& key, std::ostream* out) {
    *out << key.name;
}

// Members are initialised in declaration order, so key and captured must come before ctrl, which
// takes key->routes() and captured.sink().
class SetDataTest : public ::testing::TestWithParam<KeyCase> {
protected:
    // The key comes first: the virtual GM3000 key sets up its folder before the
    // control exists.
    std::unique_ptr<KeyUnderTest> key = GetParam().make();
    testing::TempFolder folder{"stampwell-pipeline"};
    testing::CapturedDiagnostics captured;
    CStampwellCtrl ctrl{captured.sink(), key->routes()};
    std::string sealFile;

    // The region must be set before connectUSB; the ASSERT stops a test on a failed connect and
    // shows what the control printed.
    void SetUp() override {
        key->attach(ctrl);
        ASSERT_EQ(ctrl.connectUSB(), ResultCode::Success) << *captured.output;
        ctrl.setLoginPassword("12345678");
        sealFile = testing::writeImage(folder, "seal.png", testing::kBlackSeal.image());
        ctrl.setFileName(sealFile.c_str());
        ctrl.setImgKind(kKind);
        // Start date 2024-01-02 and end date 2026-11-30, in year, month, day order.
        ctrl.setDate(2024, 1, 2, 2026, 11, 30);
    }

    // The nine values of imageInfoOf for one seal: indices 1 to 3 are the start date, 4 to 6 the
    // end date, and 7 to 9 the date of writing.
    std::vector<int> datesOf(int number) {
        std::vector<int> dates;
        for (int index = 1; index <= 9; ++index)
            dates.push_back(ctrl.imageInfoOf(number, index));
        return dates;
    }

    // The control stamps the day of writing into each record, so the expected third date is read
    // from the clock.
    std::vector<int> today() const {
        const auto now = platform::OleDate::now();
        return {now.year(), now.month(), now.day()};
    }
};

TEST_P(SetDataTest, AddsASealListedWithItsKindAndDates) {
    // Prints both captured streams on failure, since a refusal may explain itself on either one.
    ASSERT_EQ(ctrl.setData(), ResultCode::Success) << *captured.output << *captured.error;
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::Success);
    ASSERT_TRUE(key->stored());

    // Listed from what is on the key, not from what was built.
    ASSERT_EQ(ctrl.readDateOfUSB(), ResultCode::Success);
    ASSERT_EQ(ctrl.imageCount(), 1);
    EXPECT_EQ(ctrl.imageKindInfo(1), kKind);
    std::vector<int> expected{2024, 1, 2, 2026, 11, 30};
    // Indices 7 to 9 carry today's date, appended after the six set dates.
    const auto ic = today();
    expected.insert(expected.end(), ic.begin(), ic.end());
    EXPECT_EQ(datesOf(1), expected);

    // A second seal goes behind the first.
    ctrl.setImgKind("财务专用章");
    // A different kind and colour type still append as a second entry, keeping the first one at
    // index 1.
    ctrl.setImgColorType(127);
    ASSERT_EQ(ctrl.setData(), ResultCode::Success);
    ASSERT_EQ(ctrl.imageCount(), 2);
    EXPECT_EQ(ctrl.imageKindInfo(1), kKind);
    EXPECT_EQ(ctrl.imageKindInfo(2), "财务专用章");
}

// Nine seals are accepted; the tenth returns KeyFull, leaves the stored bytes identical and keeps
// the count at nine.
TEST_P(SetDataTest, TenthSealIsRefusedAndNothingWritten) {
    for (int n = 1; n <= 9; ++n)
        ASSERT_EQ(ctrl.setData(), ResultCode::Success) << "seal " << n;
    ASSERT_EQ(ctrl.imageCount(), 9);
    const auto stored = key->stored();

    EXPECT_EQ(ctrl.setData(), ResultCode::KeyFull);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::KeyFull);
    EXPECT_EQ(key->stored(), stored);
    EXPECT_EQ(ctrl.imageCount(), 9);
}

TEST_P(SetDataTest, RecordBiggerThanTheFreeSpaceIsRefused) {
    ASSERT_EQ(ctrl.setData(), ResultCode::Success);
    // The first record's size stands for the second, because both come from the same image and
    // settings.
    const int recordSize = ctrl.keyManager().images().at(0).recordSize();
    const auto stored = key->stored();

    // Only the new record is weighed against the free space.
    key->setFreeSpace(recordSize - 1);
    EXPECT_EQ(ctrl.setData(), ResultCode::NotEnoughFreeSpace);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::NotEnoughFreeSpace);
    EXPECT_EQ(key->stored(), stored);
    EXPECT_EQ(ctrl.imageCount(), 1);

    key->setFreeSpace(recordSize);
    EXPECT_EQ(ctrl.setData(), ResultCode::Success);
    EXPECT_EQ(ctrl.imageCount(), 2);
}

// Two ways of getting no record both return NoSealRecord and write nothing. An unreadable file
// reports the exact load message on the error stream. With useOriginSize off and no size set, a
// hint to call setImgSize appears on the output stream, matching sealTargetSize refusing 0x0.
TEST_P(SetDataTest, NoRecordFromTheImageIs1061AndNothingWritten) {
    const auto before = key->stored();
    const std::string unreadable = folder.file("unreadable.png");
    testing::writeWholeFile(unreadable, "this is not an image");
    ctrl.setFileName(unreadable.c_str());
    EXPECT_EQ(ctrl.setData(), ResultCode::NoSealRecord);
    EXPECT_EQ(ctrl.GetLastError(), ResultCode::NoSealRecord);
    EXPECT_EQ(*captured.error, "Can not load image " + unreadable + "\n");
    EXPECT_EQ(key->stored(), before);

    // A target size that was never set is no better.
    ctrl.setFileName(sealFile.c_str());
    ctrl.setUseOriginSize(0);
    EXPECT_EQ(ctrl.setData(), ResultCode::NoSealRecord);
    EXPECT_NE(captured.output->find("call setImgSize"), std::string::npos);
    EXPECT_EQ(key->stored(), before);

    // Once a size is set, the same image builds a record.
    ctrl.setImgSize(120, 100);
    EXPECT_EQ(ctrl.setData(), ResultCode::Success);
}

// An end date of 2024-06-01 before the start of 2024-06-10 is stored as the start date, so indices
// 4 to 6 read 2024, 6, 10. The correction stays in the key manager, so the second seal's end day
// is also 10.
TEST_P(SetDataTest, EndDateBeforeStartIsStoredAsStartAndKept) {
    ctrl.setDate(2024, 6, 10, 2024, 6, 1);
    ASSERT_EQ(ctrl.setData(), ResultCode::Success);
    EXPECT_EQ(ctrl.imageInfoOf(1, 4), 2024);
    EXPECT_EQ(ctrl.imageInfoOf(1, 5), 6);
    EXPECT_EQ(ctrl.imageInfoOf(1, 6), 10);
    EXPECT_EQ(ctrl.keyManager().endDate().value(), ctrl.keyManager().startDate().value());

    // The next seal, even a compressed one, carries the corrected end date.
    ctrl.setImgColorType(127);
    ASSERT_EQ(ctrl.setData(), ResultCode::Success);
    EXPECT_EQ(ctrl.imageInfoOf(2, 6), 10);
}

// Runs every test once per backend; the parameter names become the test name suffixes.
INSTANTIATE_TEST_SUITE_P(
    Keys, SetDataTest,
    ::testing::Values(KeyCase{"MemoryKey", [] { return std::make_unique<InMemoryKey>(); }},
                      KeyCase{"VirtualGm3000", [] { return std::make_unique<Gm3000Key>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stampwell
