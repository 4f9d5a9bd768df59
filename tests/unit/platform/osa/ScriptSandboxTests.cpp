// ScriptSandboxTests.cpp - what a script can and cannot reach: the restricted library and the keyvane
// functions.
#include "OsaTestSupport.h"

#include <filesystem>

using osatest::ScriptingComponentTest;

// Checks which parts of the standard library a script can reach, and how the keyvane functions
// behave. Loaders, shells, io, debug, package and the dangerous parts of os must be nil, while
// string, math, table, os.time and os.getenv still work. Changes a script makes to shared
// libraries must not reach the next run, and the strings' metatable must be out of reach.
// keyvane.run passes each argument to the program as it is, with no shell in between. It returns
// the output and exit status, or nil and a message. The file helpers take absolute or ~-based
// paths only.
TEST_F(ScriptingComponentTest, LoadingCodeFilesAndShellsIsOutOfReach) {
    // Every name here must be absent (nil) in a script's globals.
    const char* absent[] = {
        "os.execute", "os.exit", "os.remove",      "os.rename",  "os.tmpname",
        "io",         "load",    "loadfile",       "dofile",     "require",
        "package",    "debug",   "collectgarbage", "loadstring", "io and io.popen",
    };
    // Each name is wrapped in type(...). "io and io.popen" gives nil as soon as io itself is
    // absent.
    for (const char* name : absent)
        EXPECT_EQ(display(run(load(std::string("return type(") + name + ")"))), "nil") << name;

    // What remains is usable.
    EXPECT_EQ(display(run(load("return string.upper('ok') .. math.floor(2.5) .. #table.pack(1, 2)"))),
              "OK22");
    EXPECT_EQ(display(run(load("return type(os.time()) .. ' ' .. type(os.getenv('HOME'))"))),
              "number string");
}

TEST_F(ScriptingComponentTest, ChangesToSharedLibrariesDoNotReachTheNextRun) {
    // Assigning string.upper only changes this run's copy. The pcall must fail, so ok is false,
    // because the shared string metatable is hidden.
    OSAID tamper = load("string.upper = function() return 'tampered' end\n"
                        "local ok = pcall(function() getmetatable('').__index.upper = string.upper end)\n"
                        "return ok",
                        "Tamper.lua");
    EXPECT_EQ(display(run(tamper)), "false") << "the strings' shared metatable must stay hidden";
    EXPECT_EQ(display(run(load("return ('abc'):upper() .. string.upper('d')", "Clean.lua"))), "ABCD");
}

TEST_F(ScriptingComponentTest, RunPassesShellMetacharactersLiterally) {
    auto marker = home.home() / "marker";
    // The argument carries ;, &&, $( ), backticks, a pipe, a redirect, a glob, a tilde and both
    // kinds of quote. The [==[ ]==] long brackets keep the Lua source free of escapes.
    std::string hostile = "; touch " + marker.string() + " && echo $(id) `id` | cat > x * ~ 'q' \"dq\"";
    std::string source = "return keyvane.run('printf', '%s|%s', [==[" + hostile + "]==], 'second arg')";
    OSAID value = run(load(source));
    // printf prints exactly its two arguments joined by "|", with no newline. If a shell had run,
    // the marker file would exist.
    EXPECT_EQ(display(value), hostile + "|second arg");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "an argument reached a shell";
}

TEST_F(ScriptingComponentTest, RunGivesOutputAndExitStatusOrNilAndAMessage) {
    // The output keeps its trailing newline, and the status is 0. `false` gives empty output and
    // 1. A missing program gives nil and a string message.
    EXPECT_EQ(display(run(load("local out, status = keyvane.run('echo', 'hi') return {out, status}"))),
              "{\"hi\n\", 0}");
    EXPECT_EQ(display(run(load("local out, status = keyvane.run('false') return {out, status}"))),
              "{\"\", 1}");
    EXPECT_EQ(display(run(load("local out, why = keyvane.run('no-such-program-here') "
                               "return {out == nil, type(why)}"))),
              "{true, \"string\"}");
    // Number arguments are passed as their text form, so echo prints "12 3.5".
    EXPECT_EQ(display(run(load("return keyvane.run('echo', 12, 3.5)"))), "12 3.5\n");

    OSAID badArgument = load("return keyvane.run('echo', {})", "BadArgument.lua");
    OSAID value = 0;
    EXPECT_EQ(OSAExecute(component, badArgument, kOSANullScript, kOSAModeNull, &value), errOSAScriptError);
    // The program counts as argument #1, so the table in second place is reported as "bad argument
    // #2".
    EXPECT_NE(errorMessage().find("bad argument #2"), std::string::npos) << errorMessage();
}

TEST_F(ScriptingComponentTest, FileHelpersReadButOnlyByAbsolutePath) {
    auto folder = home.home() / "work";
    testsupport::writeFile(folder / "b.txt", "bee");
    testsupport::writeFile(folder / "a.txt", "first line\nsecond");
    std::filesystem::create_symlink(folder / "a.txt", folder / "link");

    // b.txt was written first, yet the listing comes back in name order. The ~ is expanded to the
    // fixture's home.
    EXPECT_EQ(display(run(load("return keyvane.listDirectory('~/work')"))),
              "{\"a.txt\", \"b.txt\", \"link\"}");
    EXPECT_EQ(display(run(load("return keyvane.readFile('~/work/a.txt')"))), "first line\nsecond");
    // The second argument caps the bytes read: 5 gives "first".
    EXPECT_EQ(display(run(load("return keyvane.readFile('~/work/a.txt', 5)"))), "first");
    // readLink returns the link's absolute target, not a path relative to it.
    EXPECT_EQ(display(run(load("return keyvane.readLink('~/work/link')"))), (folder / "a.txt").string());
    EXPECT_EQ(display(run(load("return keyvane.home()"))), home.home().string());
    EXPECT_EQ(display(run(load(
                  "return {keyvane.file('~/work/none') == nil, keyvane.readFile('/nonexistent') == nil}"))),
              "{true, true}");
    // isFile is true only for a file reference, never for a path string, even one that exists.
    EXPECT_EQ(display(run(load("return {keyvane.isFile(keyvane.file('/')), keyvane.isFile('/')}"))),
              "{true, false}");

    // A path that is neither absolute nor ~-based raises a script error instead of returning nil.
    OSAID relative = load("return keyvane.file('work/a.txt')", "Relative.lua");
    OSAID value = 0;
    EXPECT_EQ(OSAExecute(component, relative, kOSANullScript, kOSAModeNull, &value), errOSAScriptError);
    EXPECT_NE(errorMessage().find("absolute path expected"), std::string::npos) << errorMessage();
}

TEST_F(ScriptingComponentTest, SelectionIsNilWithoutADisplay) {
    // Without a display to ask, the selection is nothing rather than a failed script.
    std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(this->display(run(load("return keyvane.selection() == nil"))), "true");
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
}
