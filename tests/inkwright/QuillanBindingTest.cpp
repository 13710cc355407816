/*
 * Checks how QuillanDLL picks, loads and binds the viewer library, using copies of the recording
 * viewer placed in temporary folders. Folders gives an application folder ending in a slash and a
 * system folder without one; the parameterised cases fix the search order, and the single tests
 * cover repeat calls, a file that is no library, a refused interface, release order and that the
 * library stays loaded once the binding is gone.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/com/ComPtr.h"
#include "tests/inkwright/RecordingViewerFixture.h"
#include "tests/inkwright/recording/IRecordingJournal.h"
#include "tools/inkwright/quillan/QuillanDLL.h"

namespace inkwright::testing {
namespace {

// Three folders that may each hold a copy of the recording viewer.
class Folders {
public:
    QString appDir() const { return app_.path() + QLatin1Char('/'); }
    QString systemDir() const { return system_.path(); }
    QuillanFolders folders() const { return {appDir(), systemDir()}; }

    QString place(const QString& folder, const QString& file) const {
        const QString target = folder + (folder.endsWith('/') ? "" : "/") + file;
        // QFile::copy does not overwrite, so placing the same file twice in one folder fails this
        // check.
        EXPECT_TRUE(QFile::copy(QStringLiteral(RECORDING_QUILLAN_FILE), target));
        return target;
    }

private:
    QTemporaryDir app_;
    QTemporaryDir system_;
};

// One search case: which copies exist, where the candidate is expected, and whether loading
// succeeds.
struct CandidateCase {
    const char* name;
    bool quillanBeside;
    bool quillanInSystem;
    bool leafviewBeside;
    const char* expectedFolder;  // "app", "system"
    const char* expectedFile;
    bool loads;
};

class QuillanCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(QuillanCandidates, LoadsTheFirstCandidateThatExists) {
    const CandidateCase& c = GetParam();
    Folders folders;
    if (c.quillanBeside) folders.place(folders.appDir(), "libQuillan.so");
    if (c.quillanInSystem) folders.place(folders.systemDir(), "libQuillan.so");
    if (c.leafviewBeside) folders.place(folders.appDir(), "libleafview.so");
    // The system folder has no trailing slash, so one is added to form the expected path.
    const QString expected =
        (QString(c.expectedFolder) == "app" ? folders.appDir() : folders.systemDir() + "/") +
        c.expectedFile;

    EXPECT_EQ(quillanLibraryCandidate(folders.folders()), expected);
    QuillanDLL quillan(folders.folders());
    EXPECT_EQ(quillan.LoadQuillanViewer(), c.loads);
    EXPECT_EQ(quillan.isBound(), c.loads);
    EXPECT_EQ(quillan.loadedFile(), c.loads ? expected : QString());
}

// The cases fix the order: libQuillan.so beside the application, then libQuillan.so in the system
// folder, then libleafview.so beside the application; with none present the last is still named
// but loading fails.
INSTANTIATE_TEST_SUITE_P(
    Search, QuillanCandidates,
    ::testing::Values(
        CandidateCase{"BesideAndInSystem", true, true, true, "app", "libQuillan.so", true},
        CandidateCase{"OnlyInSystem", false, true, true, "system", "libQuillan.so", true},
        CandidateCase{"LeafviewBeside", false, false, true, "app", "libleafview.so", true},
        CandidateCase{"Nowhere", false, false, false, "app", "libleafview.so", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Once bound, LoadQuillanViewer returns false and keeps the first viewer and file.
TEST(QuillanBinding, ASecondCallAfterBindingLoadsNothing) {
    Folders folders;
    folders.place(folders.appDir(), "libQuillan.so");
    QuillanDLL quillan(folders.folders());
    ASSERT_TRUE(quillan.LoadQuillanViewer());
    IQuillanViewer* first = quillan.viewer();

    // Even a better candidate appearing later is not taken.
    folders.place(folders.systemDir(), "libQuillan.so");
    EXPECT_FALSE(quillan.LoadQuillanViewer());
    EXPECT_EQ(quillan.viewer(), first);
    EXPECT_EQ(quillan.loadedFile(), folders.appDir() + "libQuillan.so");
}

TEST(QuillanBinding, ACallAfterAFailedLoadTriesAgain) {
    Folders folders;
    QuillanDLL quillan(folders.folders());
    EXPECT_FALSE(quillan.LoadQuillanViewer());
    folders.place(folders.appDir(), "libleafview.so");
    EXPECT_TRUE(quillan.LoadQuillanViewer());
}

// A file with the right name but no library content makes loading fail and leaves nothing bound.
TEST(QuillanBinding, AFileThatIsNoLibraryIsAFailedLoad) {
    Folders folders;
    QFile bogus(folders.appDir() + "libQuillan.so");
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a library");
    bogus.close();
    QuillanDLL quillan(folders.folders());
    EXPECT_FALSE(quillan.LoadQuillanViewer());
    EXPECT_FALSE(quillan.isBound());
}

// kRefuseViewerVariable makes the recording viewer refuse its interface; the library is still
// loaded, so later calls do not retry even after the variable is cleared.
TEST(QuillanBinding, ARefusedInterfaceLeavesTheViewerUnboundForGood) {
    Folders folders;
    folders.place(folders.appDir(), "libQuillan.so");
    qputenv(kRefuseViewerVariable, "1");
    QuillanDLL quillan(folders.folders());
    EXPECT_FALSE(quillan.LoadQuillanViewer());
    qunsetenv(kRefuseViewerVariable);
    EXPECT_FALSE(quillan.isBound());
    // The library is loaded, so no second attempt is made.
    EXPECT_FALSE(quillan.LoadQuillanViewer());
    EXPECT_FALSE(quillan.isBound());
}

// The journal comes from the viewer and outlives the binding; its entries then show the extension
// released before the viewer.
TEST(QuillanBinding, ReleasesTheExtensionBeforeTheViewer) {
    Folders folders;
    const QString file = folders.place(folders.appDir(), "libQuillan.so");
    // Keeps the journal's code loaded after the binding has gone.
    auto keepLoaded = platform::DynamicLibrary::loadFile(file.toStdString());
    platform::com::ComPtr<IRecordingJournal> journal;
    {
        QuillanDLL quillan(folders.folders());
        ASSERT_TRUE(quillan.LoadQuillanViewer());
        quillan.viewer()->QueryInterface(IRecordingJournal::iid, journal.putVoid());
        ASSERT_TRUE(journal);
        EXPECT_TRUE(journal->entries().empty());
    }
    EXPECT_EQ(journal->entries(),
              (std::vector<std::string>{"extension released", "viewer released"}));
}

TEST(QuillanBinding, TheLibraryStaysLoadedAfterTheBindingHasGone) {
    Folders folders;
    const QString file = folders.place(folders.appDir(), "libQuillan.so");
    {
        QuillanDLL quillan(folders.folders());
        ASSERT_TRUE(quillan.LoadQuillanViewer());
    }
    // RTLD_NOLOAD returns a handle only if the library is already loaded, so non-null shows it is
    // still in memory; the extra reference is then dropped.
    void* stillThere = dlopen(file.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillThere, nullptr);
    if (stillThere != nullptr) dlclose(stillThere);
}

}  // namespace
}  // namespace inkwright::testing
