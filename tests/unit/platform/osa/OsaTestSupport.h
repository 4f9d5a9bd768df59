// OsaTestSupport.h - an open scripting component and script files in a temporary home, for the OSA tests.
#pragma once

#include "KeyvaneLibrary.h"
#include "TempHome.h"

#include <AE/AEDataModel.h>
#include <Carbon/Files.h>
#include <OSA/OSA.h>

#include <gtest/gtest.h>

#include <string>

namespace osatest {

// The UTF-8 text of a text descriptor (any text type); "" when it is none.
inline std::string textOf(const AEDesc& desc) {
    AEDesc utf8 = {typeNull, nullptr};
    if (AECoerceDesc(&desc, typeUTF8Text, &utf8) != noErr)
        return "";
    std::string text(static_cast<size_t>(AEGetDescDataSize(&utf8)), '\0');
    if (!text.empty())
        AEGetDescData(&utf8, text.data(), static_cast<Size>(text.size()));
    AEDisposeDesc(&utf8);
    return text;
}

class ScriptingComponentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Scripts see `keyvane`, as the agent's do.
        component = scripting::openProviderScriptingComponent();
        ASSERT_NE(component, nullptr);
    }
    void TearDown() override {
        if (component) {
            EXPECT_EQ(CloseComponent(component), noErr);
        }
    }

    std::filesystem::path writeScript(const std::string& name, const std::string& source) {
        auto path = home.home() / "scripts" / name;
        testsupport::writeFile(path, source);
        return path;
    }
    static FSRef refTo(const std::filesystem::path& path) {
        FSRef ref;
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
        return ref;
    }
    // Loads a script file; the status is returned and the ID stored.
    OSAError loadFile(const std::filesystem::path& path, OSAID* scriptID) {
        FSRef ref = refTo(path);
        return OSALoadFile(component, &ref, nullptr, kOSAModeNull, scriptID);
    }
    OSAID load(const std::string& source, const std::string& name = "test.lua") {
        OSAID scriptID = kOSANullScript;
        EXPECT_EQ(loadFile(writeScript(name, source), &scriptID), noErr) << errorMessage();
        return scriptID;
    }
    // Runs the script and returns its value ID (kOSANullScript when it yields nothing).
    OSAID run(OSAID scriptID) {
        OSAID valueID = kOSANullScript;
        EXPECT_EQ(OSAExecute(component, scriptID, kOSANullScript, kOSAModeCanInteract, &valueID), noErr)
            << errorMessage();
        return valueID;
    }
    std::string display(OSAID valueID, OSAError* status = nullptr) {
        AEDesc text = {typeNull, nullptr};
        OSAError displayed = OSADisplay(component, valueID, typeUnicodeText, kOSAModeDisplayForHumans, &text);
        if (status)
            *status = displayed;
        std::string result = textOf(text);
        AEDisposeDesc(&text);
        return result;
    }
    std::string errorText(OSType selector) {
        AEDesc text = {typeNull, nullptr};
        EXPECT_EQ(OSAScriptError(component, selector, typeUnicodeText, &text), noErr);
        std::string result = textOf(text);
        AEDisposeDesc(&text);
        return result;
    }
    std::string errorMessage() { return errorText(kOSAErrorMessage); }
    SInt32 errorNumber() {
        AEDesc number = {typeNull, nullptr};
        EXPECT_EQ(OSAScriptError(component, kOSAErrorNumber, typeSInt32, &number), noErr);
        SInt32 value = 0;
        AEGetDescData(&number, &value, sizeof value);
        AEDisposeDesc(&number);
        return value;
    }

    testsupport::TempHome home;
    ComponentInstance component = nullptr;
};

} // namespace osatest
