// libStampwell.so as a COM server: registration through regsvr32, creation
// through the registry, its class objects and its unload answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "stampwell/core/automation/PropertyPageInterfaces.h"
#include "stampwell/core/automation/StampwellIdentifiers.h"
#include "tests/automation/AutomationSupport.h"
#include "tests/support/TempFolder.h"

namespace stampwell {
namespace {

namespace fs = std::filesystem;
using namespace platform::com;
using platform::registry::Registry;
using platform::registry::RootKey;
using testing::kModuleFile;
using testing::kRegsvr32;
using testing::runProgram;

class ComServer : public ::testing::Test {
protected:
    // setenv overwrites any inherited value. It runs in SetUp rather than in the constructor, so
    // the subclass's override of registryFolder takes effect, and child processes started later
    // inherit the setting.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kModuleFile)) << "build stampwell_module first";
        ASSERT_TRUE(fs::exists(kRegsvr32)) << "build regsvr32 first";
        setenv("STAMPWELL_REGISTRY_DIR", registryFolder().c_str(), 1);
    }

    // Virtual so that ComServerBrokenStore can point the registry at a path that is not a folder.
    virtual fs::path registryFolder() const { return folder_.path(); }

    testing::ProgramRun regsvr32(const std::string& arguments) const {
        // 2>&1 merges error output into the captured output, so tests can search for codes there.
        return runProgram(kRegsvr32 + " " + arguments + " " + kModuleFile + " 2>&1");
    }

    // Reads the raw bytes of the ClassesRoot hive file, so registration effects can be compared
    // byte for byte.
    std::string classesHive() const {
        std::ifstream in(Registry(folder_.path()).hiveFile(RootKey::ClassesRoot), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Returns nullopt when either the key or the named value is missing, so a missing entry never
    // compares equal to an expected string.
    std::optional<std::string> value(const std::string& key, const std::string& name) const {
        const auto opened = Registry(folder_.path()).openKey(RootKey::ClassesRoot, key);
        if (!opened) return std::nullopt;
        auto text = opened->string(name);
        return text ? std::optional(*text) : std::nullopt;
    }

    stampwell::testing::TempFolder folder_{"stampwell-server"};
};

TEST_F(ComServer, RegistersOnceAndUnregistersWithoutATrace) {
    // Other servers' entries, which must come through untouched.
    const Registry registry(folder_.path());
    // Entries from other servers are seeded first, so unregistering must leave them in place.
    ASSERT_TRUE(registry
                    .createKey(RootKey::ClassesRoot,
                               "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32")
                    ->setString("", "/opt/other/libOther.so"));
    ASSERT_TRUE(
        registry
            .createKey(RootKey::ClassesRoot, "Interface\\{11111111-2222-3333-4444-666666666666}")
            ->setString("", "IOther"));
    ASSERT_TRUE(
        registry
            .createKey(RootKey::ClassesRoot, "TypeLib\\{11111111-2222-3333-4444-777777777777}\\2.0")
            ->setString("", "OtherLib"));
    // The snapshot that unregistering must restore exactly.
    const std::string before = classesHive();

    // /s runs silently. Registering a second time must leave the hive byte-identical.
    ASSERT_EQ(regsvr32("/s").exitCode, 0);
    const std::string registered = classesHive();
    EXPECT_EQ(regsvr32("/s").exitCode, 0);
    EXPECT_EQ(classesHive(), registered);  // a second registration changes nothing

    const std::string control = "CLSID\\{C4FE2B27-B41B-43C2-B118-507FF808530C}";
    const std::string page = "CLSID\\{074212CD-C7DA-45D6-8636-465ECC38FFCF}";
    const std::string library = "{A5D7E00A-4312-45C7-9F54-2F199E13E5F0}";
    // An empty name selects a key's default value.
    const struct {
        std::string key;
        std::string name;
        std::string value;
    } expected[] = {
        {control, "", "Stampwell Control"},
        {control + "\\InprocServer32", "", kModuleFile},
        {control + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {control + "\\ProgID", "", "STAMPWELL.StampwellCtrl.1"},
        {control + "\\MiscStatus", "", "132497"},
        {control + "\\ToolboxBitmap32", "", kModuleFile + ", 1"},
        {control + "\\TypeLib", "", library},
        {control + "\\Version", "", "1.0"},
        {"STAMPWELL.StampwellCtrl.1\\CLSID", "", "{C4FE2B27-B41B-43C2-B118-507FF808530C}"},
        {page, "", "Stampwell Property Page"},
        {page + "\\InprocServer32", "", kModuleFile},
        {page + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"TypeLib\\" + library + "\\1.0", "", "StampwellLib"},
        {"Interface\\{2C306626-3710-4E4A-97AF-BB40D33F8AB9}", "", "_DStampwell"},
        {"Interface\\{2C306626-3710-4E4A-97AF-BB40D33F8AB9}\\TypeLib", "", library},
        {"Interface\\{23F1FE4C-9F20-4032-BD0F-051076DF7EC6}", "", "_DStampwellEvents"},
        {"Interface\\{23F1FE4C-9F20-4032-BD0F-051076DF7EC6}\\TypeLib", "Version", "1.0"},
    };
    for (const auto& entry : expected) {
        EXPECT_EQ(value(entry.key, entry.name), entry.value) << entry.key << " " << entry.name;
    }
    // Only the Control key's presence is checked, not any value.
    EXPECT_TRUE(Registry(folder_.path()).openKey(RootKey::ClassesRoot, control + "\\Control"));

    // Unregistering removes exactly what registration added, down to the bytes.
    EXPECT_EQ(regsvr32("/u /s").exitCode, 0);
    EXPECT_EQ(classesHive(), before);
    EXPECT_EQ(regsvr32("/u /s").exitCode, 0);  // nothing left to remove is no failure
    EXPECT_EQ(classesHive(), before);
}

// A store that cannot be written: a file where its folder should be.
class ComServerBrokenStore : public ComServer {
protected:
    // Writes a file at this path and returns it as the registry folder, so the store cannot be
    // used as a folder there. SetUp passes it on to the child processes.
    fs::path registryFolder() const override {
        const fs::path file = folder_.path() / "not-a-folder";
        std::ofstream(file) << "x";
        return file;
    }
};

TEST_F(ComServerBrokenStore, ReportsTheSelfRegistrationCodes) {
    const auto registered = regsvr32("");
    // Both directions fail with exit code 5 and print the HRESULT in their output.
    EXPECT_EQ(registered.exitCode, 5);
    EXPECT_NE(registered.output.find("0x80040200"), std::string::npos) << registered.output;
    const auto unregistered = regsvr32("/u");
    EXPECT_EQ(unregistered.exitCode, 5);
    EXPECT_NE(unregistered.output.find("0x80040200"), std::string::npos) << unregistered.output;
}

TEST_F(ComServer, CreatesTheSameKindOfObjectByProgIdAndByClsid) {
    ASSERT_EQ(regsvr32("/s").exitCode, 0);
    // COM stays initialised for this scope, while the objects below exist.
    const ComInitializer com;
    CLSID clsid{};
    // Resolves the ProgID through the registry that registration just wrote.
    ASSERT_EQ(CLSIDFromProgID(kStampwellProgIdUtf16.data(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Stampwell);

    ComPtr<IDispatch> byProgId;
    ComPtr<IDispatch> byClsid;
    ASSERT_EQ(createInstance(clsid, byProgId), S_OK);
    ASSERT_EQ(createInstance(CLSID_Stampwell, byClsid), S_OK);
    // Each creation yields a new object.
    EXPECT_NE(byProgId.get(), byClsid.get());
    for (IDispatch* object : {byProgId.get(), byClsid.get()}) {
        ComPtr<IUnknown> dispatchInterface;
        EXPECT_EQ(object->QueryInterface(DIID__DStampwell, dispatchInterface.putVoid()), S_OK);
        EXPECT_EQ(testing::dispIdOf(*object, u"imageInfo"), 14);
        EXPECT_EQ(testing::invoke(*object, 16, {}).result.lVal, 0);  // a fresh control
    }
    // Separate controls: a call on one leaves the other as it was.
    EXPECT_EQ(testing::invoke(*byProgId.get(), 3, {LONG{2}}).result.lVal, 1);
    EXPECT_EQ(testing::invoke(*byProgId.get(), 16, {}).result.lVal, 1);
    EXPECT_EQ(testing::invoke(*byClsid.get(), 16, {}).result.lVal, 0);

    // The control names its property page, which is creatable and exchanges nothing.
    const auto pages = byClsid.as<ISpecifyPropertyPages>();
    ASSERT_TRUE(pages);
    CAUUID named{};
    ASSERT_EQ(pages->GetPages(&named), S_OK);
    ASSERT_EQ(named.cElems, 1u);
    EXPECT_EQ(named.pElems[0], CLSID_StampwellPropPage);
    // The caller frees the array GetPages allocated, as COM requires.
    CoTaskMemFree(named.pElems);

    ComPtr<IPropertyPage> page;
    ASSERT_EQ(createInstance(CLSID_StampwellPropPage, page), S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::u16string_view(info.pszTitle), u"常规");
    CoTaskMemFree(info.pszTitle);
    IUnknown* objects[] = {byClsid.get()};
    // The page accepts the control, reports nothing dirty, applies nothing, and releases it with
    // SetObjects(0, nullptr).
    EXPECT_EQ(page->SetObjects(1, objects), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
}

TEST_F(ComServer, MayUnloadOnlyWithoutObjectsOrLocks) {
    // The module is loaded directly, without the registry, to reach its exported entry points.
    const auto module = platform::DynamicLibrary::loadFile(kModuleFile);
    ASSERT_TRUE(module);
    const auto getClassObject = module->function<DllGetClassObjectFunction>("DllGetClassObject");
    const auto canUnload = module->function<DllCanUnloadNowFunction>("DllCanUnloadNow");
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);

    ComPtr<IClassFactory> factory;
    // Holding a class factory does not block unloading; only LockServer counts and live objects
    // do.
    ASSERT_EQ(getClassObject(CLSID_Stampwell, IClassFactory::iid, factory.putVoid()), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    ASSERT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(canUnload(), S_OK);

    ComPtr<IDispatch> object;
    // A live object blocks unloading until it is released.
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, object.putVoid()), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    object.reset();
    EXPECT_EQ(canUnload(), S_OK);

    // Aggregation is refused whenever an outer object is given.
    ComPtr<IUnknown> refused;
    EXPECT_EQ(factory->CreateInstance(factory.get(), IUnknown::iid, refused.putVoid()),
              CLASS_E_NOAGGREGATION);
    // The control class does not offer IPropertyPage.
    EXPECT_EQ(factory->CreateInstance(nullptr, IPropertyPage::iid, refused.putVoid()),
              E_NOINTERFACE);
    // Only real class ids are served; a dispatch interface id is not one.
    EXPECT_EQ(getClassObject(DIID__DStampwell, IClassFactory::iid, refused.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    // Refused creations leave nothing behind that would block unloading.
    EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
}  // namespace stampwell
