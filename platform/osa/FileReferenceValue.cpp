// FileReferenceValue.cpp - a full userdata whose one user value is the path; printable and comparable.
#include "osa/FileReferenceValue.h"

#include <lua.hpp>

namespace osa {
namespace {

// Registry key of the shared metatable; luaL_checkudata and luaL_testudata identify file
// references by it.
const char* const kTypeName = "macplatform.osa.FileReference";

int pathOf(lua_State* state) {
    luaL_checkudata(state, 1, kTypeName);
    // The path lives in user value 1 and is pushed as the result directly.
    lua_getiuservalue(state, 1, 1);
    return 1;
}

int describe(lua_State* state) {
    luaL_checkudata(state, 1, kTypeName);
    lua_getiuservalue(state, 1, 1);
    // lua_pushfstring stops %s at a NUL byte, so a path containing one prints only up to it.
    lua_pushfstring(state, "file \"%s\"", lua_tostring(state, -1));
    return 1;
}

int equal(lua_State* state) {
    auto first = fileReferencePath(state, 1);
    auto second = fileReferencePath(state, 2);
    // Lua calls __eq only when two distinct full userdata are compared; a file reference equals
    // another with the same path and is unequal to any other userdata.
    lua_pushboolean(state, first && second && *first == *second);
    return 1;
}

} // namespace

void registerFileReferenceType(lua_State* state) {
    // luaL_newmetatable pushes the existing table and returns 0 when the key is already
    // registered, so a second call pops it and changes nothing.
    if (!luaL_newmetatable(state, kTypeName)) {
        lua_pop(state, 1);
        return;
    }
    lua_newtable(state);
    lua_pushcfunction(state, pathOf);
    lua_setfield(state, -2, "path");
    // The table holding path becomes __index, so a script calls ref:path().
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, describe);
    lua_setfield(state, -2, "__tostring");
    lua_pushcfunction(state, equal);
    lua_setfield(state, -2, "__eq");
    // Scripts share this metatable; they may not change it.
    lua_pushliteral(state, "file reference");
    // With __metatable set, getmetatable returns this string and setmetatable raises an error.
    lua_setfield(state, -2, "__metatable");
    lua_pop(state, 1);
}

void pushFileReference(lua_State* state, const std::string& path) {
    // The userdata has no bytes of its own, only the one user value that holds the path.
    lua_newuserdatauv(state, 0, 1);
    lua_pushlstring(state, path.data(), path.size());
    lua_setiuservalue(state, -2, 1);
    // registerFileReferenceType must have run first, or the value gets no metatable.
    luaL_setmetatable(state, kTypeName);
}

bool fileReferencePathInPlace(lua_State* state, int index, const char** path, size_t* length) {
    if (!luaL_testudata(state, index, kTypeName))
        return false;
    lua_getiuservalue(state, index, 1);
    size_t size = 0;
    const char* bytes = lua_tolstring(state, -1, &size);
    // The user value keeps the string alive after it leaves the stack.
    lua_pop(state, 1);
    // A user value that is not a string counts as not a file reference.
    if (!bytes)
        return false;
    *path = bytes;
    *length = size;
    return true;
}

std::optional<std::string> fileReferencePath(lua_State* state, int index) {
    const char* path = nullptr;
    size_t length = 0;
    if (!fileReferencePathInPlace(state, index, &path, &length))
        return std::nullopt;
    // Copies the bytes, so the result outlives the reference.
    return std::string(path, length);
}

} // namespace osa
