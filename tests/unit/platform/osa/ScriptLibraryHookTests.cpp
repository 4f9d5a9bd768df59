// ScriptLibraryHookTests.cpp - tables a process adds for its scripts (OSAAddLibrary): fresh in every run,
// unable to take a name the environment gives, and able to hand out and read file references.
#include "OsaTestSupport.h"

#include <OSA/OSALibraries.h>

#include <lua.hpp>

using osatest::ScriptingComponentTest;

namespace {

// Registers a "probe" table through OSAAddLibrary in the fixture's SetUp, built by pushProbe. The
// table holds two C functions: one hands out a file reference with OSAPushFileReference, the other
// reads one back with OSAGetFileReferencePath. It also holds a counter field that starts at 1. The
// tests show the table is built again for every run, and that adding a name again swaps in the new
// builder. They show that null or empty arguments, and names the script environment already
// defines, get paramErr. They also show that references cross both ways and match keyvane.file.
int pathOfArgument(lua_State* state) {
    const char* path = nullptr;
    size_t length = 0;
    if (OSAGetFileReferencePath(state, 1, &path, &length))
        lua_pushlstring(state, path, length);
    else
        lua_pushnil(state);
    return 1;
}

int referenceToTmp(lua_State* state) {
    // The length 4 is the byte count of "/tmp".
    OSAPushFileReference(state, "/tmp", 4);
    return 1;
}

void pushProbe(lua_State* state) {
    const luaL_Reg functions[] = {{"pathOf", pathOfArgument}, {"tmp", referenceToTmp}, {nullptr, nullptr}};
    luaL_newlib(state, functions);
    lua_pushinteger(state, 1);
    lua_setfield(state, -2, "counter");
}

void pushOther(lua_State* state) {
    lua_newtable(state);
    lua_pushliteral(state, "other");
    lua_setfield(state, -2, "name");
}

} // namespace

class ScriptLibraryHookTest : public ScriptingComponentTest {
  protected:
    void SetUp() override {
        ScriptingComponentTest::SetUp();
        ASSERT_EQ(OSAAddLibrary("probe", pushProbe), noErr);
    }
};

TEST_F(ScriptLibraryHookTest, EveryRunGetsItsOwnTable) {
    OSAID script = load("probe.counter = probe.counter + 1 return probe.counter");
    // Both runs print 2, so the first run's increment did not survive into the second.
    EXPECT_EQ(display(run(script)), "2");
    EXPECT_EQ(display(run(script)), "2");
}

TEST_F(ScriptLibraryHookTest, AddingANameAgainReplacesItsTable) {
    ASSERT_EQ(OSAAddLibrary("probe", pushOther), noErr);
    EXPECT_EQ(display(run(load("return probe.name"))), "other");
    // Restores pushProbe, so the counter reads its fresh value of 1 again.
    ASSERT_EQ(OSAAddLibrary("probe", pushProbe), noErr);
    EXPECT_EQ(display(run(load("return probe.counter"))), "1");
}

TEST_F(ScriptLibraryHookTest, NamesTheEnvironmentGivesAndEmptyArgumentsAreRefused) {
    // The empty name is refused along with the globals the environment already provides.
    for (const char* name : {"print", "string", "os", "_G", "pairs", "table", ""}) {
        EXPECT_EQ(OSAAddLibrary(name, pushOther), paramErr) << name;
    }
    EXPECT_EQ(OSAAddLibrary(nullptr, pushOther), paramErr);
    EXPECT_EQ(OSAAddLibrary("nothing", nullptr), paramErr);
    // Refused registrations must leave the built-in globals as they were.
    EXPECT_EQ(display(run(load("return type(print) .. ' ' .. type(string.format) .. ' ' .. type(os.time)"))),
              "function function function");
}

TEST_F(ScriptLibraryHookTest, FileReferencesGoOutAndComeBack) {
    EXPECT_EQ(display(run(load("return probe.pathOf(probe.tmp())"))), "/tmp");
    EXPECT_EQ(display(run(load("return probe.pathOf(keyvane.file('/'))"))), "/");
    // A plain path string or a table is not a reference, so pathOf returns nil for both.
    EXPECT_EQ(display(run(load("return probe.pathOf('/tmp') == nil and probe.pathOf({}) == nil"))), "true");
    // A reference made in C and one made by keyvane.file for the same path compare equal with ==.
    EXPECT_EQ(display(run(load("return probe.tmp() == keyvane.file('/tmp')"))), "true");
}
