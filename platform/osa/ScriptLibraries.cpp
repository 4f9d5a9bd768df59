// ScriptLibraries.cpp - OSAAddLibrary and the file-reference calls the added libraries use.
#include "osa/ScriptLibraries.h"

#include "osa/FileReferenceValue.h"
#include "osa/ScriptSandbox.h"

#include <OSA/OSALibraries.h>

#include <lua.hpp>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace osa {
namespace {

// One process-wide registry of added libraries, shared by every component instance and read again
// for every run.
struct AddedLibraries {
    std::mutex lock;
    std::map<std::string, OSALibraryPushProcPtr> byName;
};

// A function-local static is built on first use, and C++ makes that first initialisation safe
// across threads.
AddedLibraries& added() {
    static AddedLibraries libraries;
    return libraries;
}

} // namespace

void setAddedLibraries(lua_State* state, int environment) {
    // Made absolute because each push moves the top of the stack, which would shift a relative
    // index.
    environment = lua_absindex(state, environment);
    std::vector<std::pair<std::string, OSALibraryPushProcPtr>> libraries;
    {
        std::lock_guard<std::mutex> guard(added().lock);
        // The map is copied under the lock and the push functions run after it is released, so a
        // push function never runs while the lock is held.
        libraries.assign(added().byName.begin(), added().byName.end());
    }
    for (const auto& [name, push] : libraries) {
        push(state);
        // lua_setfield pops the top value as the field, so each push function is expected to leave
        // exactly one value.
        lua_setfield(state, environment, name.c_str());
    }
}

} // namespace osa

extern "C" {

OSAError OSAAddLibrary(const char* name, OSALibraryPushProcPtr push) {
    // Names the environment already defines are refused, so an added library cannot replace print,
    // _G or a copied library.
    if (!name || !*name || !push || osa::isEnvironmentName(name))
        return paramErr;
    std::lock_guard<std::mutex> guard(osa::added().lock);
    // Adding a name again replaces its push function; runs already under way keep their old table,
    // since environments are built per run.
    osa::added().byName[name] = push;
    return noErr;
}

void OSAPushFileReference(lua_State* state, const char* path, size_t length) {
    // The path is taken by length, so it need not be NUL-terminated.
    osa::pushFileReference(state, std::string(path, length));
}

Boolean OSAGetFileReferencePath(lua_State* state, int index, const char** path, size_t* length) {
    return osa::fileReferencePathInPlace(state, index, path, length);
}

} // extern "C"
