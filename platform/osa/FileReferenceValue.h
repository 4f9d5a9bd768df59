// FileReferenceValue.h - the script value that names a file; it becomes an alias descriptor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct lua_State;

namespace osa {

// Creates the type's metatable in the state's registry (once, at start-up).
void registerFileReferenceType(lua_State* state);

// Pushes a new file reference for the absolute path.
void pushFileReference(lua_State* state, const std::string& path);

// The path of the file reference at `index`; nothing when the value is not one.
std::optional<std::string> fileReferencePath(lua_State* state, int index);

// The same without a copy: the bytes stay valid while the reference does (its path is never changed).
bool fileReferencePathInPlace(lua_State* state, int index, const char** path, size_t* length);

} // namespace osa
