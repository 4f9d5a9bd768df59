// ContextScriptTests.cpp - loadAppleScript and executeAppleScript on real script files: contexts and the
// lines they print.
#include "KeyvaneAgentDelegate.h"

#include <TempHome.h>

#include <AE/AEDataModel.h>
#include <Carbon/Files.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The real delegate with its scripting component in view.
class ScriptRunningDelegate : public KeyvaneAgentDelegate {
  public:
    using KeyvaneAgentDelegate::mOSAComponent;
};

// Coerces to UTF-8 and copies out the raw bytes, so the result holds exactly the descriptor's data
// with no terminator added. A failed coercion returns "<not text>", which makes an assertion
// report a readable mismatch. Empty data skips the copy. Only the coerced copy is disposed; the
// caller's descriptor is left alone.
std::string textOf(const AEDesc& desc) {
    AEDesc utf8 = {typeNull, nullptr};
    if (AECoerceDesc(&desc, typeUTF8Text, &utf8) != noErr)
        return "<not text>";
    std::string text(static_cast<size_t>(AEGetDescDataSize(&utf8)), '\0');
    if (!text.empty())
        AEGetDescData(&utf8, text.data(), static_cast<Size>(text.size()));
    AEDisposeDesc(&utf8);
    return text;
}

// The item at a list position, as stored.
AEDesc itemOf(const AEDesc& list, long index) {
    // Positions start at 1. With typeWildCard nothing is coerced, so the caller sees the type the
    // item was stored with. The caller must dispose of the returned item; when the call fails, a
    // failed expectation is recorded and a typeNull descriptor comes back.
    AEKeyword keyword;
    AEDesc item = {typeNull, nullptr};
    EXPECT_EQ(AEGetNthDesc(&list, index, typeWildCard, &keyword, &item), noErr);
    return item;
}

long countOf(const AEDesc& list) {
    // Starts at -1 so that a call that leaves the count unwritten cannot pass for an empty list.
    long count = -1;
    EXPECT_EQ(AECountItems(&list, &count), noErr);
    return count;
}

class ContextScriptTest : public ::testing::Test {
  protected:
    // Every script lives in the temporary home's Providers folder, and writing the same name again
    // replaces the file. This matters because contextFrom always uses the same name.
    FSRef writeScript(const std::string& name, const std::string& source) {
        auto path = home.home() / "Providers" / name;
        testsupport::writeFile(path, source);
        FSRef ref;
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
        return ref;
    }
    std::string pathOf(const std::string& name) {
        // Gives the file one byte so that it exists at the path a script later refers to through
        // keyvane.file.
        auto path = home.home() / name;
        testsupport::writeFile(path, "x");
        return path.string();
    }

    // Loads and runs the script as the context creation does; the printed lines go to `output`.
    AEDesc contextFrom(const std::string& source, bool getTextResult, std::string* output) {
        // Each call overwrites the same Provider.lua, so a test can run several sources in a row
        // against one fixture.
        FSRef ref = writeScript("Provider.lua", source);
        // Capture starts before the load, so messages printed while loading land in `output` as
        // well as those printed while running.
        testing::internal::CaptureStdout();
        OSAID script = delegate.loadAppleScript(&ref);
        AEDesc context = {typeNull, nullptr};
        delegate.executeAppleScript(script, &context, getTextResult);
        *output = testing::internal::GetCapturedStdout();
        // A script that failed to load comes back as kOSANullScript and has nothing to dispose of.
        // The context is not disposed here; the caller owns it and must call AEDisposeDesc.
        if (script != kOSANullScript)
            OSADispose(delegate.mOSAComponent, script);
        return context;
    }

    // Members are built in declaration order, so the temporary home exists before the delegate
    // does and is torn down after it.
    testsupport::TempHome home;
    ScriptRunningDelegate delegate;
};

TEST_F(ContextScriptTest, TextProvidersGiveTheDisplayFormOfAnyResult) {
    struct Case {
        const char* source;
        const char* text;
    } cases[] = {
        {"return 42", "42"},
        {"return 'selected words'", "selected words"},
        {"return {1, 'two', true}", "{1, \"two\", true}"},
    };
    for (const auto& c : cases) {
        std::string output;
        AEDesc context = contextFrom(c.source, true, &output);
        // Text providers store UTF-16 text (typeUnicodeText) even though textOf compares it
        // through a UTF-8 coercion. The third case shows that a list's display form uses braces
        // and double-quoted strings.
        EXPECT_EQ(context.descriptorType, typeUnicodeText) << c.source;
        EXPECT_EQ(textOf(context), c.text) << c.source;
        EXPECT_EQ(output, "") << c.source;
        AEDisposeDesc(&context);
    }
}

TEST_F(ContextScriptTest, AliasProviderResultsAlwaysBecomeLists) {
    std::string first = pathOf("first.txt");
    std::string second = pathOf("second.txt");
    std::string output;

    // A single alias: a one-item list holding it.
    AEDesc context = contextFrom("return keyvane.file('" + first + "')", false, &output);
    // ASSERT rather than EXPECT, because reading items from a descriptor that is not a list would
    // make no sense.
    ASSERT_EQ(context.descriptorType, typeAEList);
    ASSERT_EQ(countOf(context), 1);
    AEDesc item = itemOf(context, 1);
    EXPECT_EQ(item.descriptorType, typeAlias);
    EXPECT_EQ(textOf(item), first);
    AEDisposeDesc(&item);
    AEDisposeDesc(&context);
    EXPECT_EQ(output, "");

    // A list of aliases: that list, as it is.
    context =
        contextFrom("return {keyvane.file('" + first + "'), keyvane.file('" + second + "')}", false, &output);
    ASSERT_EQ(context.descriptorType, typeAEList);
    ASSERT_EQ(countOf(context), 2);
    item = itemOf(context, 2);
    EXPECT_EQ(item.descriptorType, typeAlias);
    EXPECT_EQ(textOf(item), second);
    AEDisposeDesc(&item);
    AEDisposeDesc(&context);

    // A string: a one-item list holding that string; nothing checks what the list holds.
    context = contextFrom("return 'not a file'", false, &output);
    ASSERT_EQ(context.descriptorType, typeAEList);
    ASSERT_EQ(countOf(context), 1);
    item = itemOf(context, 1);
    EXPECT_EQ(item.descriptorType, typeUnicodeText);
    EXPECT_EQ(textOf(item), "not a file");
    AEDisposeDesc(&item);
    AEDisposeDesc(&context);
    EXPECT_EQ(output, "");
}

TEST_F(ContextScriptTest, ScriptErrorPrintsOneLineAndLeavesNoContext) {
    // The failure line names the execute operation and is the same whether a text or an alias
    // context was asked for.
    for (bool getText : {true, false}) {
        std::string output;
        AEDesc context = contextFrom("error('no window')", getText, &output);
        EXPECT_EQ(context.descriptorType, typeNull);
        EXPECT_EQ(context.dataHandle, nullptr);
        EXPECT_EQ(output, "Keyvane Agent->ExecuteAppleScript. OSAExecute returned error: -1753\n");
    }
}

TEST_F(ContextScriptTest, ResultsWithoutTextOrDescriptorLeaveNoContext) {
    std::string output;
    // Display failures are reported (under the load operation's name, as the agent always wrote them).
    AEDesc context = contextFrom("return print", true, &output);
    EXPECT_EQ(context.descriptorType, typeNull);
    EXPECT_EQ(output, "Keyvane Agent->LoadAppleScript. OSADisplay returned error: -1700\n");

    // Nothing returned is no context, which is no error: not a line.
    for (const char* source : {"return nil", "return", "local x = 1"}) {
        context = contextFrom(source, true, &output);
        EXPECT_EQ(context.descriptorType, typeNull) << source;
        EXPECT_EQ(output, "") << source;
    }

    // A failed coercion for an alias provider is silent.
    for (const char* source : {"return print", "return nil", "return {name = 'x'}"}) {
        context = contextFrom(source, false, &output);
        EXPECT_EQ(context.descriptorType, typeNull) << source;
        EXPECT_EQ(output, "") << source;
    }
}

TEST_F(ContextScriptTest, ScriptThatCannotBeLoadedIsTriedAgainOnEveryRequest) {
    // A source with a syntax error, loaded twice through the same reference. Each load prints the
    // same line and returns kOSANullScript. This shows the failure is not remembered between
    // requests, and that executing a null script leaves the context as typeNull.
    FSRef ref = writeScript("Broken.lua", "return (");
    for (int request = 0; request < 2; ++request) {
        testing::internal::CaptureStdout();
        OSAID script = delegate.loadAppleScript(&ref);
        AEDesc context = {typeNull, nullptr};
        delegate.executeAppleScript(script, &context, true);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(script, kOSANullScript);
        EXPECT_EQ(context.descriptorType, typeNull);
        EXPECT_EQ(output, "Keyvane Agent->LoadAppleScript. OSALoadFile returned error: -1753\n") << request;
    }
    // The component was opened on demand by the first load.
    EXPECT_NE(delegate.mOSAComponent, nullptr);
}

TEST_F(ContextScriptTest, LoadedScriptIsReusedForEveryRequest) {
    // One script ID is run three times and gives a list each time. The capture covers all three
    // runs, so any message from any run would fail the final check.
    std::string target = pathOf("kept.txt");
    FSRef ref = writeScript("Kept.lua", "return keyvane.file('" + target + "')");
    testing::internal::CaptureStdout();
    OSAID script = delegate.loadAppleScript(&ref);
    ASSERT_NE(script, kOSANullScript);
    for (int request = 0; request < 3; ++request) {
        AEDesc context = {typeNull, nullptr};
        delegate.executeAppleScript(script, &context, false);
        EXPECT_EQ(context.descriptorType, typeAEList);
        AEDisposeDesc(&context);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    OSADispose(delegate.mOSAComponent, script);
}

TEST_F(ContextScriptTest, ShippedProviderScriptsLoadAndYieldNothingWithoutADesktop) {
    // Without a display there is no front window, selection or front process: each shipped script
    // must load and then quietly give no context, so the agent looks elsewhere.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    int scripts = 0;
    // The terminals' shell-folder script is installed as an alias provider under each terminal's name.
    for (const char* folder : {"Text Context Providers", "Alias Context Providers", "terminals"}) {
        // Tests the prefix with rfind at position 0. Only "Text Context Providers" asks for text;
        // "Alias Context Providers" and "terminals" run in alias mode.
        bool text = std::string(folder).rfind("Text", 0) == 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(KEYVANE_AGENT_RESOURCES) / folder)) {
            // Other files in the resource folders are not scripts and are not counted.
            if (entry.path().extension() != ".lua")
                continue;
            ++scripts;
            FSRef ref;
            ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(entry.path().c_str()), &ref, nullptr),
                      noErr);
            testing::internal::CaptureStdout();
            OSAID script = delegate.loadAppleScript(&ref);
            AEDesc context = {typeNull, nullptr};
            delegate.executeAppleScript(script, &context, text);
            std::string output = testing::internal::GetCapturedStdout();
            EXPECT_NE(script, kOSANullScript) << entry.path();
            EXPECT_EQ(context.descriptorType, typeNull) << entry.path();
            // Nothing to give is said with nil, quietly.
            EXPECT_EQ(output, "") << entry.path();
            AEDisposeDesc(&context);
            OSADispose(delegate.mOSAComponent, script);
        }
    }
    // At least two, so that folders holding no .lua files cannot pass with nothing checked.
    EXPECT_GE(scripts, 2);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
}

} // namespace

TEST_F(ContextScriptTest, TheUsersOwnScriptWinsOverTheBundlesOfTheSameName) {
    FSRef bundled = writeScript("xterm.lua", "return 'bundled'");
    // The chain takes over each name's reference.
    auto name = [](const char* text) {
        return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    };
    // A null chain starts a new one. The same bundled file is registered under two names.
    ContextScriptInfo* chain = AddScriptToChain(nullptr, name("xterm"), &bundled);
    chain = AddScriptToChain(chain, name("mousepad"), &bundled);
    // The user's own providers sit under the data home in keyvane/<kind>, one folder per kind of
    // provider.
    auto own = home.dataHome() / "keyvane" / "Text Context Providers";
    testsupport::writeFile(own / "xterm.lua", "return 'own'");
    // A file ending in "~" must not be taken for a script, even though its stem matches a bundled
    // name.
    testsupport::writeFile(own / "xterm.lua~", "return 'backup'");
    chain = AddUserContextProviders(chain, CFSTR("Text Context Providers"));

    ContextScriptInfo* xterm = FindScriptByName(chain, CFSTR("xterm"));
    ASSERT_NE(xterm, nullptr);
    UInt8 path[1024];
    // Turns the found record's file reference back into a path, so the test can tell which
    // xterm.lua won.
    ASSERT_EQ(FSRefMakePath(&xterm->fileRef, path, sizeof path), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), (own / "xterm.lua").string());
    ASSERT_NE(FindScriptByName(chain, CFSTR("mousepad")), nullptr) << "the bundle's others stay";
    int records = 0;
    for (ContextScriptInfo* record = chain; record; record = record->next)
        ++records;
    // Three records are the bundled xterm, mousepad and the user's xterm. The user's script is
    // therefore added beside the bundled one rather than replacing it, and lookup by name finds
    // the user's first.
    EXPECT_EQ(records, 3) << "the backup is no script";
    // A kind with no user folder leaves a null chain null.
    EXPECT_EQ(AddUserContextProviders(nullptr, CFSTR("Alias Context Providers")), nullptr)
        << "no folder, no scripts";
    ReleaseScriptChain(delegate.mOSAComponent, chain);
}
