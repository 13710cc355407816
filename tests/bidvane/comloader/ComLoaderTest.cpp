/*
 * Tests how ComLoaderUnit caches library loaders, and the TComLoader and TComLoaderList types
 * beneath it, using real shared libraries loaded with dlopen. Each test calls CreateObjectFromDll
 * and then checks three things: the Count of ComLoaderList, whether an object came back, and
 * whether the library is still mapped, which it probes with RTLD_NOLOAD. The fixture symlinks the
 * server library into a temporary "App" folder, so the tests use a path that differs from the
 * library's real file. The cases cover case-insensitive path matching, objects outliving their
 * loaders, failed loads that must not be cached, the order of teardown, and how CreateInstance
 * judges a factory's answer.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "tests/bidvane/support/BidvaneLibraries.h"
#include "tests/support/TempFolder.h"
#include "tools/comloader/ComLoader.h"
#include "tools/comloader/ComLoaderUnit.h"
#include "tools/cryptservers/Bidvane_TLB.h"
#include "tools/cryptservers/Lockvane_TLB.h"
#include "tools/cryptservers/OleErrors.h"

namespace tools {
namespace {

using namespace platform::com;
using namespace stampwell::testing;
using ::testing::ElementsAre;

// Returns an upper-cased copy; casting each char to unsigned char keeps toupper defined for bytes
// above 127, which a UTF-8 path can contain.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool stillLoaded(const std::string& file) {
    // RTLD_NOLOAD gives a handle only when the library is already mapped and never loads it; that
    // handle still raises the reference count, so the dlclose below is needed to leave the count
    // as it was.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Class IDs that differ only in their last byte n, so oddClass(1) through oddClass(9) are distinct
// classes to ask kOddClassObjectsFile for.
constexpr CLSID oddClass(unsigned char n) {
    return CLSID{0x5A1E0000, 0x7C3D, 0x4E21, {0x9A, 0x61, 0, 0, 0, 0, 0, n}};
}

// A program folder holding Bidvane.dll, as BidvaneTool finds it.
class ComLoader : public ::testing::Test {
protected:
    // Runs for each test, so every test gets a fresh temporary folder in which App/Bidvane.dll is
    // a symlink to kBidvaneServerFile.
    ComLoader() { placeLibrary(kBidvaneServerFile, folder_.path() / "App"); }

    std::string bidvaneDll() const { return (folder_.path() / "App" / "Bidvane.dll").string(); }

    TempFolder folder_{"comloader"};
};

TEST_F(ComLoader, OneLoaderPerLibraryWhateverTheCaseOfItsPath) {
    ComLoaderUnit unit;
    ComPtr<IUnknown> first;
    ComPtr<IUnknown> second;
    // The same path is used twice: the test expects two distinct objects but only one loader in
    // the list.
    unit.CreateObjectFromDll(bidvaneDll(), CLSID_BidvaneFileCrypt, first);
    unit.CreateObjectFromDll(bidvaneDll(), CLSID_BidvaneFileCrypt, second);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get()) << "two objects";
    ASSERT_NE(unit.ComLoaderList(), nullptr);
    EXPECT_EQ(unit.ComLoaderList()->Count(), 1u);

    // No such file exists on this system: only the loader of the first path serves it.
    ComPtr<IUnknown> third;
    // On a case-sensitive file system the upper-cased path cannot be opened, so the object must
    // come from the existing loader, found by comparing paths without regard to case before any
    // load is tried.
    unit.CreateObjectFromDll(upper(bidvaneDll()), CLSID_BidvaneFileCrypt, third);
    EXPECT_TRUE(third);
    EXPECT_EQ(unit.ComLoaderList()->Count(), 1u);

    // A real call on the object from the upper-cased path shows it is a working server object.
    const auto server = QueryInterfaceOrRaise<IBidvaneFileCrypt>(third);
    LONG lockType = -1;
    EXPECT_EQ(server->GetLockType(&lockType), S_OK);
}

TEST_F(ComLoader, ObjectsOutliveTheirLoaderAndTheLibraryStays) {
    // Declared outside the block so that the server outlives the unit and its loaders.
    ComPtr<IBidvaneFileCrypt> server;
    {
        ComLoaderUnit unit;
        ComPtr<IUnknown> object;
        unit.CreateObjectFromDll(bidvaneDll(), CLSID_BidvaneFileCrypt, object);
        server = QueryInterfaceOrRaise<IBidvaneFileCrypt>(object);
    }
    Bstr message;
    // The unit is gone by now; the call must still succeed and the library must still be mapped.
    EXPECT_EQ(server->GetErrorMsg(message.put()), S_OK);
    EXPECT_TRUE(stillLoaded(kBidvaneServerFile));
}

TEST_F(ComLoader, AMissingLibraryKeepsNoLoaderAndIsTriedAgain) {
    ComLoaderUnit unit;
    const std::string later = (folder_.path() / "Later" / "Bidvane.dll").string();
    ComPtr<IUnknown> object;
    // Nothing exists under "Later" yet, so the load fails; Count must stay 0, otherwise the retry
    // below would reuse a loader for a library that never loaded.
    unit.CreateObjectFromDll(later, CLSID_BidvaneFileCrypt, object);
    EXPECT_FALSE(object);
    ASSERT_NE(unit.ComLoaderList(), nullptr);
    EXPECT_EQ(unit.ComLoaderList()->Count(), 0u);

    // Once the file exists, the same path string must load and add exactly one loader.
    placeLibrary(kBidvaneServerFile, folder_.path() / "Later");
    unit.CreateObjectFromDll(later, CLSID_BidvaneFileCrypt, object);
    EXPECT_TRUE(object);
    EXPECT_EQ(unit.ComLoaderList()->Count(), 1u);
}

TEST_F(ComLoader, ALibraryWithoutTheEntryPointKeepsNoLoaderButStaysLoaded) {
    ComLoaderUnit unit;
    ComPtr<IUnknown> object;
    // The library loads but lacks the entry point; the test expects no loader to be kept, while
    // the library stays mapped afterwards.
    unit.CreateObjectFromDll(kNoClassObjectFile, CLSID_BidvaneFileCrypt, object);
    EXPECT_FALSE(object);
    EXPECT_EQ(unit.ComLoaderList()->Count(), 0u);
    EXPECT_TRUE(stillLoaded(kNoClassObjectFile));
}

TEST_F(ComLoader, AClassTheLibraryDoesNotServeLeavesTheObjectEmptyAndKeepsTheLoader) {
    ComLoaderUnit unit;
    ComPtr<IUnknown> object;
    // The load itself succeeds, so the loader is kept although this library gives no object for
    // the Lockvane class.
    unit.CreateObjectFromDll(bidvaneDll(), CLSID_LockvaneFileCrypt, object);
    EXPECT_FALSE(object);
    EXPECT_EQ(unit.ComLoaderList()->Count(), 1u);
}

TEST_F(ComLoader, ABareModuleNameGoesThroughTheModuleSearch) {
    ComLoaderUnit unit;
    ComPtr<IUnknown> object;
    // A name without a folder is left to the dynamic loader's search.
    unit.CreateObjectFromDll("Bidvane.dll", CLSID_BidvaneFileCrypt, object);
    EXPECT_TRUE(object) << "found through STAMPWELL_LIBRARY_PATH";
}

TEST_F(ComLoader, LoadersAreFreedNewestFirstWhenTheUnitEnds) {
    std::vector<std::string> freed;
    {
        // The callback records each loader's LibraryPath as the unit frees it.
        ComLoaderUnit unit(
            [&](const TComLoader& loader) { freed.push_back(loader.LibraryPath()); });
        ComPtr<IUnknown> object;
        unit.CreateObjectFromDll(bidvaneDll(), CLSID_BidvaneFileCrypt, object);
        unit.CreateObjectFromDll(kOddClassObjectsFile, oddClass(1), object);
        // The third call matches the first loader without regard to case, so only two loaders
        // exist.
        unit.CreateObjectFromDll(upper(bidvaneDll()), CLSID_BidvaneFileCrypt, object);
        // Reassigning object releases earlier objects, but loaders are freed only when the unit
        // ends.
        EXPECT_TRUE(freed.empty());
    }
    // Newest first means the odd-class loader, created second, comes before the Bidvane loader;
    // the Bidvane entry carries the first spelling of the path, not the upper-cased one.
    EXPECT_THAT(freed, ElementsAre(kOddClassObjectsFile, bidvaneDll()));
}

// Calls TComLoaderList::GetLoader directly: each failure must throw EComLoader with exactly the
// expected text and leave the list empty.
TEST(ComLoaderErrors, ALoaderThatCannotBeBuiltRaisesTheUnitsMessageAndIsNotKept) {
    struct Case {
        std::string path;
        std::string message;
    };
    // The two missing files share one message pattern, and the library without the entry point
    // gets a different one; each message embeds the path as it was given.
    const std::vector<Case> cases{
        {"/nowhere/Bidvane.dll", "加载 /nowhere/Bidvane.dll 文件发生异常，找不到指定文件"},
        {"NoSuchModule.dll", "加载 NoSuchModule.dll 文件发生异常，找不到指定文件"},
        {kNoClassObjectFile, "加载 " + kNoClassObjectFile + " 发生异常，找不到函数入口点"},
    };
    TComLoaderList list;
    for (const Case& c : cases) {
        try {
            list.GetLoader(c.path);
            // Reached only when GetLoader returned instead of throwing.
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const EComLoader& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(list.Count(), 0u) << c.path;
    }
}

using LiveFactoriesFunction = int (*)();

// CreateInstance returns a bool that is true only for class 1 here; LiveClassFactories, exported
// by the test library, counts factories not yet released.
TEST(ComLoaderCreateInstance, OnlyExactlySOkGivesAnObjectAndEveryFactoryIsReleased) {
    struct Case {
        unsigned char oddClass;
        bool created;
    };
    const std::vector<Case> cases{{1, true}, {2, false}, {3, false}, {4, false}, {9, false}};
    // Constructing the loader maps the library, which lets the RTLD_NOLOAD open below succeed;
    // that extra reference is dropped by the dlclose at the end.
    TComLoader loader(kOddClassObjectsFile);
    void* library = dlopen(kOddClassObjectsFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto liveFactories =
        reinterpret_cast<LiveFactoriesFunction>(dlsym(library, "LiveClassFactories"));
    for (const Case& c : cases) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(
            loader.CreateInstance(oddClass(c.oddClass), nullptr, IID_IUnknown, object.putVoid()),
            c.created)
            << int{c.oddClass};
        // Class 4's factory hands out an object with S_FALSE; only the answer counts.
        if (c.oddClass != 4) {
            EXPECT_EQ(static_cast<bool>(object), c.created) << int{c.oddClass};
        }
        // Must be zero after every call, whether or not an object was created.
        EXPECT_EQ(liveFactories(), 0) << int{c.oddClass};
    }
    dlclose(library);
}

}  // namespace
}  // namespace tools
