// ScriptSandbox.cpp - a fresh, restricted global table for every run of a script.
#include "osa/ScriptSandbox.h"

#include "osa/FileReferenceValue.h"
#include "osa/ScriptLibraries.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace osa {
namespace {

// Base functions that can neither load code nor reach files or the collector.
const char* const kBaseFunctions[] = {
    "assert",       "error",    "getmetatable", "ipairs", "next",   "pairs",
    "pcall",        "rawequal", "rawget",       "rawlen", "rawset", "select",
    "setmetatable", "tonumber", "tostring",     "type",   "xpcall", "_VERSION",
};
// Libraries copied whole: each run gets its own table, so what a script changes in them dies with it.
const char* const kCopiedLibraries[] = {"coroutine", "table", "string", "math", "utf8"};
// The part of os that only reads the clock and the environment.
const char* const kOsFunctions[] = {"clock", "date", "difftime", "getenv", "time"};

int printToStandardOutput(lua_State* state) {
    int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        const char* text = luaL_tolstring(state, i, &length);
        if (i > 1)
            std::fputc('\t', stdout);
        std::fwrite(text, 1, length, stdout);
        lua_pop(state, 1);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

// Copies every field of the table at `source` into the table at `destination`.
void copyFields(lua_State* state, int source, int destination) {
    source = lua_absindex(state, source);
    destination = lua_absindex(state, destination);
    lua_pushnil(state);
    while (lua_next(state, source)) {
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, destination);
    }
}

} // namespace

void installStandardLibraries(lua_State* state) {
    const luaL_Reg libraries[] = {
        {LUA_GNAME, luaopen_base},        {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_OSLIBNAME, luaopen_os},
    };
    for (const auto& library : libraries) {
        luaL_requiref(state, library.name, library.func, 1);
        lua_pop(state, 1);
    }
    // Strings share one metatable whose __index is the real string library; hiding it keeps a script
    // from changing string methods for the scripts that run after it.
    lua_pushliteral(state, "");
    if (lua_getmetatable(state, -1)) {
        lua_pushboolean(state, 0);
        lua_setfield(state, -2, "__metatable");
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    registerFileReferenceType(state);
}

void pushFreshEnvironment(lua_State* state) {
    luaL_checkstack(state, 8, "building a script environment");
    lua_newtable(state);
    int environment = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    int globals = lua_gettop(state);

    for (const char* name : kBaseFunctions) {
        lua_getfield(state, globals, name);
        lua_setfield(state, environment, name);
    }
    for (const char* name : kCopiedLibraries) {
        lua_newtable(state);
        if (lua_getfield(state, globals, name) == LUA_TTABLE)
            copyFields(state, -1, -2);
        lua_pop(state, 1);
        lua_setfield(state, environment, name);
    }
    lua_newtable(state);
    lua_getfield(state, globals, LUA_OSLIBNAME);
    for (const char* name : kOsFunctions) {
        lua_getfield(state, -1, name);
        lua_setfield(state, -3, name);
    }
    lua_pop(state, 1);
    lua_setfield(state, environment, LUA_OSLIBNAME);

    lua_pushcfunction(state, printToStandardOutput);
    lua_setfield(state, environment, "print");
    setAddedLibraries(state, environment);
    lua_pushvalue(state, environment);
    lua_setfield(state, environment, LUA_GNAME);

    lua_settop(state, environment);
}

bool isEnvironmentName(const char* name) {
    auto named = [name](const char* given) { return std::strcmp(name, given) == 0; };
    return std::any_of(std::begin(kBaseFunctions), std::end(kBaseFunctions), named) ||
           std::any_of(std::begin(kCopiedLibraries), std::end(kCopiedLibraries), named) ||
           named(LUA_OSLIBNAME) || named("print") || named(LUA_GNAME);
}

void describeRaisedError(lua_State* state, int index, OSAError* number, std::string* message) {
    index = lua_absindex(state, index);
    *number = errOSAScriptError;
    switch (lua_type(state, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
        size_t length = 0;
        lua_pushvalue(state, index);
        const char* text = lua_tolstring(state, -1, &length);
        message->assign(text, length);
        lua_pop(state, 1);
        return;
    }
    case LUA_TTABLE: {
        // Raw reads: the script's own metamethods do not run again while its error is described.
        lua_pushliteral(state, "number");
        if (lua_rawget(state, index) == LUA_TNUMBER && lua_isinteger(state, -1)) {
            lua_Integer raisedNumber = lua_tointeger(state, -1);
            if (raisedNumber != 0 && raisedNumber >= INT32_MIN && raisedNumber <= INT32_MAX)
                *number = static_cast<OSAError>(raisedNumber);
        }
        lua_pop(state, 1);
        lua_pushliteral(state, "message");
        if (lua_rawget(state, index) == LUA_TSTRING)
            message->assign(lua_tostring(state, -1));
        else
            message->assign("the script raised an error");
        lua_pop(state, 1);
        return;
    }
    default:
        message->assign(std::string("the script raised an error (a ") + luaL_typename(state, index) +
                        " value)");
        return;
    }
}

} // namespace osa
