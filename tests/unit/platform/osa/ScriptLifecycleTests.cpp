// ScriptLifecycleTests.cpp - opening the component, compiling once and running many times, IDs, load and run
// failures.
#include "OsaTestSupport.h"

#include <filesystem>

using osatest::ScriptingComponentTest;

// Covers the life of the scripting component and of its IDs. The first test opens the component
// and checks that wrong types, closed handles and null handles are refused. Later tests load
// scripts from files or descriptors, each giving a script ID. Every OSAExecute of that ID runs in
// a fresh environment and returns a new value ID, which OSADisplay, OSACoerceToDesc and OSADispose
// then take. Failed loads and runs reset the out ID to kOSANullScript and give errOSAScriptError
// or a more specific code. OSAScriptError then reports the last failure's number, its full message
// with the script's file name, and a brief message without it.
TEST(ScriptingComponentOpen, OnlyTheGenericScriptingComponentOpens) {
    // A wrong type or subtype gives null. Subtype 0 matches any OSA component.
    EXPECT_EQ(OpenDefaultComponent('abcd', kOSAGenericScriptingComponentSubtype), nullptr);
    EXPECT_EQ(OpenDefaultComponent(kOSAComponentType, 'abcd'), nullptr);
    ComponentInstance any = OpenDefaultComponent(kOSAComponentType, 0);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(CloseComponent(any), noErr);
    // Closed or made-up handles are refused, never used.
    EXPECT_EQ(CloseComponent(any), badComponentInstance);
    EXPECT_EQ(CloseComponent(nullptr), badComponentInstance);
    OSAID value = 7;
    EXPECT_EQ(OSAExecute(any, 1, kOSANullScript, kOSAModeNull, &value), badComponentInstance);
    EXPECT_EQ(OSADispose(any, 1), badComponentInstance);
}

TEST_F(ScriptingComponentTest, ScriptIsCompiledOnceAndRunsInAFreshEnvironmentEachTime) {
    // If globals leaked between runs, the counter would climb to 2 and 3; a fresh environment
    // keeps it at 1 every time.
    auto path = writeScript("Counter.lua", "runs = (runs or 0) + 1\nreturn runs\n");
    OSAID script = kOSANullScript;
    Boolean storable = false;
    FSRef ref = refTo(path);
    ASSERT_EQ(OSALoadFile(component, &ref, &storable, kOSAModeNull, &script), noErr);
    EXPECT_NE(script, kOSANullScript);
    EXPECT_TRUE(storable);

    // The file is gone: every run uses what was compiled at load time.
    std::filesystem::remove(path);
    OSAID previous = kOSANullScript;
    for (int i = 0; i < 3; ++i) {
        OSAID value = run(script);
        ASSERT_NE(value, kOSANullScript);
        EXPECT_NE(value, previous) << "each run keeps its value under a new ID";
        EXPECT_EQ(display(value), "1") << "globals of an earlier run leak into run " << i;
        EXPECT_EQ(OSADispose(component, value), noErr);
        previous = value;
    }
    EXPECT_EQ(OSADispose(component, script), noErr);
    // A disposed script ID is unknown afterwards, so disposing it again gives errOSAInvalidID.
    EXPECT_EQ(OSADispose(component, script), errOSAInvalidID);
}

TEST_F(ScriptingComponentTest, ScriptThatFailsToCompileGivesScriptErrorWithItsMessage) {
    // 99 is a marker: a failed load must overwrite it with kOSANullScript.
    OSAID script = 99;
    EXPECT_EQ(loadFile(writeScript("Broken.lua", "local x = \nreturn (\n"), &script), errOSAScriptError);
    EXPECT_EQ(script, kOSANullScript);
    EXPECT_EQ(errorNumber(), errOSAScriptError);
    std::string message = errorMessage();
    // rfind at position 0 returns 0 only when the message starts with "Broken.lua:".
    EXPECT_EQ(message.rfind("Broken.lua:", 0), 0u) << message;
    std::string brief = errorText(kOSAErrorBriefMessage);
    EXPECT_FALSE(brief.empty());
    EXPECT_EQ(brief.find("Broken.lua"), std::string::npos) << brief;
}

TEST_F(ScriptingComponentTest, RuntimeErrorGivesScriptErrorAndLeavesTheComponentUsable) {
    OSAID failing = load("local function deeper() error('the folder is gone') end\ndeeper()\n", "Fails.lua");
    OSAID value = 5;
    EXPECT_EQ(OSAExecute(component, failing, kOSANullScript, kOSAModeCanInteract, &value), errOSAScriptError);
    EXPECT_EQ(value, kOSANullScript);
    EXPECT_EQ(errorMessage(), "Fails.lua:1: the folder is gone");
    EXPECT_EQ(errorText(kOSAErrorBriefMessage), "the folder is gone");
    EXPECT_EQ(errorNumber(), errOSAScriptError);

    // A table raised with a number carries that number, as a script's own error number.
    OSAID canceled = load("error({number = -128, message = 'User canceled.'})", "Cancel.lua");
    EXPECT_EQ(OSAExecute(component, canceled, kOSANullScript, kOSAModeNull, &value), errOSAScriptError);
    EXPECT_EQ(errorNumber(), -128);
    EXPECT_EQ(errorMessage(), "User canceled.");

    // A later script on the same component must still run after the two failures.
    EXPECT_EQ(display(run(load("return 'still fine'", "Fine.lua"))), "still fine");
}

TEST_F(ScriptingComponentTest, LoadFailuresGiveTheirOwnErrors) {
    OSAID script = 0;
    struct Case {
        const char* name;
        std::string bytes;
        OSAError expected;
    } cases[] = {
        {"Precompiled.luac", std::string("\x1bLua\x54\x00", 6) + "junk", errOSACorruptData},
        {"Empty.lua", "", noErr},
        {"Shebang.lua", "#!/usr/bin/env lua\nreturn 3\n", noErr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loadFile(writeScript(c.name, c.bytes), &script), c.expected) << c.name;
        if (c.expected == noErr) {
            EXPECT_NE(script, kOSANullScript) << c.name;
        }
    }

    // The FSRef is made while the file exists; removing it afterwards makes the load give fnfErr.
    auto gone = writeScript("Gone.lua", "return 1");
    FSRef ref = refTo(gone);
    std::filesystem::remove(gone);
    EXPECT_EQ(OSALoadFile(component, &ref, nullptr, kOSAModeNull, &script), fnfErr);
    // A null FSRef is refused with paramErr.
    EXPECT_EQ(OSALoadFile(component, nullptr, nullptr, kOSAModeNull, &script), paramErr);
}

TEST_F(ScriptingComponentTest, ScriptThatReturnsNothingGivesNoValue) {
    OSAID empty = load("local unused = 1\n");
    // 123 is a marker: a script with no return value must reset it to kOSANullScript.
    OSAID value = 123;
    ASSERT_EQ(OSAExecute(component, empty, kOSANullScript, kOSAModeNull, &value), noErr);
    EXPECT_EQ(value, kOSANullScript);
    EXPECT_EQ(run(load("return nil", "Nil.lua")), kOSANullScript);
    OSAError status = noErr;
    // Displaying the null ID fails with errOSAInvalidID, while disposing it is accepted as a
    // no-op.
    display(kOSANullScript, &status);
    EXPECT_EQ(status, errOSAInvalidID);
    EXPECT_EQ(OSADispose(component, kOSANullScript), noErr);
}

TEST_F(ScriptingComponentTest, IDsAreCheckedByKind) {
    OSAID script = load("return 1");
    OSAID value = run(script);
    OSAID result = 0;
    AEDesc desc = {typeNull, nullptr};
    // IDs are checked by kind. A value ID cannot be run, and it cannot serve as a context either.
    // Coercing a script ID fails and leaves desc as typeNull. An unknown number like 4242 fails
    // the same way.
    EXPECT_EQ(OSAExecute(component, value, kOSANullScript, kOSAModeNull, &result), errOSAInvalidID);
    EXPECT_EQ(OSAExecute(component, script, value, kOSAModeNull, &result), errOSAInvalidID);
    EXPECT_EQ(OSACoerceToDesc(component, script, typeWildCard, kOSAModeNull, &desc), errOSAInvalidID);
    EXPECT_EQ(desc.descriptorType, typeNull);
    EXPECT_EQ(OSAExecute(component, 4242, kOSANullScript, kOSAModeNull, &result), errOSAInvalidID);
    // An unknown selector gives errOSABadSelector rather than an ID error.
    EXPECT_EQ(OSAScriptError(component, 'zzzz', typeWildCard, &desc), errOSABadSelector);
    // Script and value are left for CloseComponent to free.
}

TEST_F(ScriptingComponentTest, ScriptsFromDescriptorsAndRecompiling) {
    const char source[] = "return 'from text'";
    AEDesc text = {typeNull, nullptr};
    ASSERT_EQ(AECreateDesc(typeUTF8Text, source, sizeof source - 1, &text), noErr);
    OSAID script = kOSANullScript;
    ASSERT_EQ(OSALoad(component, &text, kOSAModeNull, &script), noErr);
    EXPECT_EQ(display(run(script)), "from text");
    AEDisposeDesc(&text);

    const char replacement[] = "return 'replaced'";
    // Generic storage holding source text compiles too. Passing the existing ID to OSACompile
    // replaces that script in place and keeps its ID.
    ASSERT_EQ(AECreateDesc(typeOSAGenericStorage, replacement, sizeof replacement - 1, &text), noErr);
    OSAID same = script;
    ASSERT_EQ(OSACompile(component, &text, kOSAModeNull, &same), noErr);
    EXPECT_EQ(same, script);
    EXPECT_EQ(display(run(script)), "replaced");
    AEDisposeDesc(&text);

    SInt32 number = 3;
    ASSERT_EQ(AECreateDesc(typeSInt32, &number, sizeof number, &text), noErr);
    // A descriptor that is not text or storage is refused with errOSABadStorageType.
    EXPECT_EQ(OSALoad(component, &text, kOSAModeNull, &script), errOSABadStorageType);
    AEDisposeDesc(&text);
}

TEST_F(ScriptingComponentTest, RunawayMemoryUseFailsTheScriptNotTheProcess) {
    // Each item is a 64 KiB block (1 << 16) repeated 16 times, which is about 1 MiB, and the loop
    // allows up to 1e9 items. The run must end with a script error, and the next script must still
    // work.
    OSAID greedy = load(
        "local block, t = string.rep('x', 1 << 16), {}\nfor i = 1, 1e9 do t[i] = block:rep(16) .. i end\n",
        "Greedy.lua");
    OSAID value = 0;
    EXPECT_EQ(OSAExecute(component, greedy, kOSANullScript, kOSAModeNull, &value), errOSAScriptError);
    EXPECT_EQ(display(run(load("return 'recovered'", "After.lua"))), "recovered");
}
