// PlugInTests.cpp - CFPlugIn: factories and types from Info.plist, instances by factory, and failures.
#include "CraftedBundle.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFUUID.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;
using namespace bundletest;
using testsupport::TempHome;

namespace {

// The probe plug-in's UUIDs differ in their last byte only.
CFUUIDRef probeUUID(UInt8 last) {
    // CFUUIDGetConstantUUIDWithBytes returns an interned object that is never freed, so callers of
    // these helpers do not release the results.
    return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x6A, 0x1F, 0x0E, 0x2C, 0x9B, 0x3D, 0x4C, 0x55, 0x8E, 0x21,
                                          0x7D, 0x4A, 0x3B, 0x2C, 0x1D, last);
}
CFUUIDRef typeID() {
    return probeUUID(0x01);
}
CFUUIDRef otherTypeID() {
    return probeUUID(0x02);
}
CFUUIDRef interfaceID() {
    return probeUUID(0x04);
}
CFUUIDRef factoryA() {
    return probeUUID(0x0A);
}
CFUUIDRef factoryB() {
    return probeUUID(0x0B);
}
CFUUIDRef factoryWithoutFunction() {
    return probeUUID(0x0E);
}

// This struct mirrors the probe's interface: the IUnknown function table first, then a function
// returning the letter of the factory that made the object.
struct ProbeInterface {
    IUNKNOWN_C_GUTS;
    char (*WhichFactory)(void* self);
};

// This is the path of the probe plug-in under the test bundle folder; its Info.plist supplies the
// factories and types used below.
fs::path probeFolder() {
    return testsupport::bundleDir() / "bundles-tests" / "TwoFactoryProbe.plugin";
}

std::vector<CFUUIDRef> uuidsOf(CFArrayRef array) {
    // Constant UUIDs are interned, so equal UUIDs compare equal as pointers.
    std::vector<CFUUIDRef> uuids;
    // A null array gives an empty vector, so a failed lookup compares unequal to the expected list
    // instead of crashing.
    for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i) {
        // Each UUID is rebuilt from its bytes to get the interned constant, which lets the vector
        // be compared with the probeUUID values pointer by pointer.
        CFUUIDBytes bytes = CFUUIDGetUUIDBytes(static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(array, i)));
        uuids.push_back(CFUUIDGetConstantUUIDWithBytes(
            nullptr, bytes.byte0, bytes.byte1, bytes.byte2, bytes.byte3, bytes.byte4, bytes.byte5,
            bytes.byte6, bytes.byte7, bytes.byte8, bytes.byte9, bytes.byte10, bytes.byte11, bytes.byte12,
            bytes.byte13, bytes.byte14, bytes.byte15));
    }
    return uuids;
}

// Creates an instance and asks it which factory made it; 0 when there is no instance.
char whichFactoryMakes(CFUUIDRef factory, CFUUIDRef type) {
    // Null here covers an unknown factory, a factory not registered for the type, and code that
    // fails to load.
    void* instance = CFPlugInInstanceCreate(nullptr, factory, type);
    if (!instance)
        return 0;
    // A plug-in instance is a pointer to a pointer to its function table, so every call goes
    // through (*unknown)->.
    auto* unknown = static_cast<IUnknownVTbl**>(instance);
    ProbeInterface** probe = nullptr;
    HRESULT result = (*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(interfaceID()),
                                                reinterpret_cast<LPVOID*>(&probe));
    (*unknown)->Release(unknown);
    // '?' marks an instance that lacks the probe interface, distinct from no instance at all (0).
    if (result != S_OK || !probe)
        return '?';
    // The instance is still alive here through the reference QueryInterface added to probe, even
    // though unknown was released.
    char which = (*probe)->WhichFactory(probe);
    // The out-pointer is set to non-null first, so the check below proves that a failed
    // QueryInterface clears it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ((*probe)->QueryInterface(probe, CFUUIDGetUUIDBytes(typeID()), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // Release returns the remaining count; 0 shows the references balanced and the instance is
    // gone.
    EXPECT_EQ((*probe)->Release(probe), 0u);
    return which;
}

} // namespace

// The same bundle URL gives the same plug-in object, and a plug-in is its own bundle, so bundle
// calls accept it.
TEST(PlugIn, OnePlugInPerBundleURL) {
    auto plugIn = adoptCF(CFPlugInCreate(nullptr, urlFor(probeFolder()).get()));
    ASSERT_TRUE(plugIn) << probeFolder();
    auto again = adoptCF(CFPlugInCreate(nullptr, urlFor(probeFolder()).get()));
    EXPECT_EQ(plugIn.get(), again.get());
    EXPECT_EQ(CFPlugInGetBundle(plugIn.get()), plugIn.get());
    EXPECT_EQ(CFGetTypeID(plugIn.get()), CFPlugInGetTypeID());
    EXPECT_EQ(text(CFBundleGetIdentifier(CFPlugInGetBundle(plugIn.get()))),
              "org.keyvane.tests.two-factory-probe");

    TempHome home;
    // A folder that does not exist yields null.
    EXPECT_EQ(CFPlugInCreate(nullptr, urlFor(home.root() / "Missing.plugin").get()), nullptr);
}

// Factories come back in the order Info.plist lists them, B before A. Malformed entries are left
// out, so the list is exactly those two.
TEST(PlugIn, FactoriesInInfoPlistOrderWithMalformedEntriesSkipped) {
    auto plugIn = adoptCF(CFPlugInCreate(nullptr, urlFor(probeFolder()).get()));
    ASSERT_TRUE(plugIn);
    auto factories = adoptCF(CFPlugInFindFactoriesForPlugInTypeInPlugIn(typeID(), plugIn.get()));
    ASSERT_TRUE(factories);
    EXPECT_EQ(uuidsOf(factories.get()), (std::vector<CFUUIDRef>{factoryB(), factoryA()}));

    auto other = adoptCF(CFPlugInFindFactoriesForPlugInTypeInPlugIn(otherTypeID(), plugIn.get()));
    EXPECT_EQ(uuidsOf(other.get()), (std::vector<CFUUIDRef>{factoryWithoutFunction()}));
    // An unknown type gives an empty array, not null.
    auto unknown = adoptCF(CFPlugInFindFactoriesForPlugInTypeInPlugIn(probeUUID(0x77), plugIn.get()));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(CFArrayGetCount(unknown.get()), 0);

    // The global search covers every plug-in known to the process, so only the presence of A and B
    // is checked, not the whole list.
    auto everywhere = adoptCF(CFPlugInFindFactoriesForPlugInType(typeID()));
    std::vector<CFUUIDRef> all = uuidsOf(everywhere.get());
    EXPECT_NE(std::find(all.begin(), all.end(), factoryA()), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), factoryB()), all.end());
}

TEST(PlugIn, InstancesComeFromTheFactoryAsked) {
    auto plugIn = adoptCF(CFPlugInCreate(nullptr, urlFor(probeFolder()).get()));
    ASSERT_TRUE(plugIn);
    // Each instance reports its own factory's letter, so the factory UUID selects which function
    // is called.
    EXPECT_EQ(whichFactoryMakes(factoryB(), typeID()), 'B');
    EXPECT_EQ(whichFactoryMakes(factoryA(), typeID()), 'A');
    // Making an instance loads the plug-in's executable.
    EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn.get()));
}

TEST(PlugIn, FailuresGiveNull) {
    auto plugIn = adoptCF(CFPlugInCreate(nullptr, urlFor(probeFolder()).get()));
    ASSERT_TRUE(plugIn);
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factoryWithoutFunction(), otherTypeID()),
              nullptr); // no such symbol
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factoryA(), otherTypeID()),
              nullptr); // not a factory of that type
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, probeUUID(0x99), typeID()), nullptr); // unknown factory
    // A null factory gives null.
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, nullptr, typeID()), nullptr);
    // A null type gives null rather than an empty array.
    EXPECT_EQ(CFPlugInFindFactoriesForPlugInTypeInPlugIn(nullptr, plugIn.get()), nullptr);
}

// The Info.plist is valid, but the executable is an ELF magic followed by text. The factory is
// therefore listed, yet loading its code fails.
TEST(PlugIn, CodeThatCannotBeLoadedGivesNull) {
    TempHome home;
    const std::string factories =
        "<key>CFBundleExecutable</key><string>exe</string>"
        "<key>CFPlugInFactories</key><dict><key>0B9B1B44-2A4E-4F0A-9C37-111111111101</key><string>Make</"
        "string></dict>"
        "<key>CFPlugInTypes</key><dict><key>0B9B1B44-2A4E-4F0A-9C37-111111111100</key>"
        "<array><string>0B9B1B44-2A4E-4F0A-9C37-111111111101</string></array></dict>";
    fs::path folder = home.root() / "Garbage.plugin";
    // The literal is split so that the \x7f escape does not absorb the following E as another hex
    // digit.
    layOut(folder, infoPlist(factories),
           std::string("\x7f"
                       "ELF this is no shared object"));
    auto plugIn = adoptCF(CFPlugInCreate(nullptr, urlFor(folder).get()));
    ASSERT_TRUE(plugIn);
    auto type = adoptCF(CFUUIDCreateFromString(nullptr, CFSTR("0B9B1B44-2A4E-4F0A-9C37-111111111100")));
    auto factoryList = adoptCF(CFPlugInFindFactoriesForPlugInTypeInPlugIn(type.get(), plugIn.get()));
    // The factory is found from Info.plist alone, without loading any code.
    ASSERT_EQ(CFArrayGetCount(factoryList.get()), 1);
    auto factory = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factoryList.get(), 0));
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory, type.get()), nullptr);
    // The failed load leaves the executable marked as not loaded.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(plugIn.get()));
}

// Two bundles at different URLs are distinct plug-ins with the same factory UUIDs. The one created
// later supplies the factory, so an instance of A loads the copy's code.
TEST(PlugIn, TheCopyNamedLastIsTheOneUsed) {
    // The same plug-in in two folders (a user's copy and a system one) shares its factory UUIDs.
    TempHome home;
    fs::path copy = home.root() / "TwoFactoryProbe.plugin";
    fs::copy(probeFolder(), copy, fs::copy_options::recursive);
    auto original = adoptCF(CFPlugInCreate(nullptr, urlFor(probeFolder()).get()));
    auto copied = adoptCF(CFPlugInCreate(nullptr, urlFor(copy).get()));
    ASSERT_TRUE(copied);
    EXPECT_NE(original.get(), copied.get());
    // Creating the copy does not load its executable; only the instance made below does.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(copied.get()));
    EXPECT_EQ(whichFactoryMakes(factoryA(), typeID()), 'A');
    EXPECT_TRUE(CFBundleIsExecutableLoaded(copied.get()));
}

namespace {
// This counts factory calls. Its address is also returned as the instance, so the test can tell
// this function produced the result.
int sFactoryCalls = 0;
void* registeredFactory(CFAllocatorRef, CFUUIDRef) {
    // The comma operator increments the count, then yields its address.
    return ++sFactoryCalls, &sFactoryCalls;
}
} // namespace

// A registered function makes instances only once its factory is also registered for the type.
// Unregistering removes it from both creation and lookup.
TEST(PlugIn, FactoriesRegisteredFromCode) {
    CFUUIDRef factory = probeUUID(0x50);
    CFUUIDRef type = probeUUID(0x51);
    ASSERT_TRUE(CFPlugInRegisterFactoryFunction(factory, registeredFactory));
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory, type), nullptr); // not yet a factory of the type
    ASSERT_TRUE(CFPlugInRegisterPlugInType(factory, type));
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory, type), &sFactoryCalls);
    // The count is one because the earlier failed creation never reached the function.
    EXPECT_EQ(sFactoryCalls, 1);
    auto found = adoptCF(CFPlugInFindFactoriesForPlugInType(type));
    EXPECT_EQ(uuidsOf(found.get()), (std::vector<CFUUIDRef>{factory}));
    EXPECT_TRUE(CFPlugInUnregisterFactory(factory));
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory, type), nullptr);
    found = adoptCF(CFPlugInFindFactoriesForPlugInType(type));
    EXPECT_EQ(CFArrayGetCount(found.get()), 0);
}
