// KeyvaneLibrary.cpp - the `keyvane` functions: files, programs by argument vector, the front window, the
// selection.
#include "KeyvaneLibrary.h"

#include "DesktopQueries.h"
#include "ProcessQueries.h"
#include "ProgramRunner.h"

#include <Carbon/Processes.h>
#include <OSA/OSALibraries.h>

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace scripting {
namespace {

// This is readFile's byte cap when no second argument is given (1 MiB). A script may ask for
// anything up to kLargestReadLimit (64 MiB), but no more.
constexpr lua_Integer kDefaultReadLimit = 1024 * 1024;
constexpr lua_Integer kLargestReadLimit = 64 * 1024 * 1024;

// This follows the Lua convention for recoverable failures: nil plus "path: reason" built from the
// errno value, e.g. "/x: No such file or directory". The caller must test the first result.
int pushFailure(lua_State* state, const std::string& what, int code) {
    lua_pushnil(state);
    std::string message = what + ": " + std::strerror(code);
    lua_pushlstring(state, message.data(), message.size());
    return 2;
}

void pushString(lua_State* state, const std::string& text) {
    lua_pushlstring(state, text.data(), text.size());
}

// The path argument at `index`, with "~" expanded and a zero byte refused.
std::string pathArgument(lua_State* state, int index) {
    size_t length = 0;
    const char* raw = luaL_checklstring(state, index, &length);
    std::string path(raw, length);
    // Lua strings may hold zero bytes, but the C calls below stop at the first one, so such a path
    // would name a different file.
    if (path.find('\0') != std::string::npos)
        luaL_argerror(state, index, "path contains a zero byte");
    // Only "~" alone or a "~/" prefix is expanded. "~name" stays as it is and is then refused as
    // relative. With HOME=/home/a, "~/notes" becomes "/home/a/notes".
    if (path == "~" || path.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            luaL_argerror(state, index, "HOME is not set");
        path.replace(0, 1, home);
    }
    // Relative paths are refused because they would be resolved against the agent's own working
    // folder.
    if (path.empty() || path[0] != '/')
        luaL_argerror(state, index, "absolute path expected");
    return path;
}

int makeFile(lua_State* state) {
    std::string path = pathArgument(state, 1);
    struct stat status;
    // stat follows symbolic links, so a dangling link counts as missing. Only an existing path
    // becomes a file reference.
    if (stat(path.c_str(), &status) != 0)
        return pushFailure(state, path, errno);
    OSAPushFileReference(state, path.data(), path.size());
    return 1;
}

int isFile(lua_State* state) {
    const char* path = nullptr;
    size_t length = 0;
    // Only the yes-or-no answer is used; the path and length the call yields are dropped.
    lua_pushboolean(state, OSAGetFileReferencePath(state, 1, &path, &length));
    return 1;
}

int runProgramByArguments(lua_State* state) {
    int count = lua_gettop(state);
    // This checks up front that there is at least a program name, so a call with no arguments
    // raises a Lua error instead of reaching runProgram.
    luaL_checkstring(state, 1);
    std::vector<std::string> arguments;
    arguments.reserve(count);
    for (int i = 1; i <= count; ++i) {
        // Strings and numbers only; each one reaches the program as one argument, exactly as written.
        size_t length = 0;
        // luaL_checklstring also accepts numbers and turns them into their string form in place.
        // Tables, booleans and nil raise an argument error.
        const char* text = luaL_checklstring(state, i, &length);
        if (std::memchr(text, '\0', length))
            luaL_argerror(state, i, "argument contains a zero byte");
        arguments.emplace_back(text, length);
    }
    std::string error;
    auto result = runProgram(arguments, &error);
    // A start failure gives nil and runProgram's message. A program that ran but failed still
    // gives its output and a nonzero status, so callers must check the second result.
    if (!result) {
        lua_pushnil(state);
        pushString(state, error);
        return 2;
    }
    pushString(state, result->standardOutput);
    lua_pushinteger(state, result->exitStatus);
    return 2;
}

int frontWindowTitleOrNil(lua_State* state) {
    if (auto title = frontWindowTitle())
        pushString(state, *title);
    else
        lua_pushnil(state);
    return 1;
}

int frontProcessIDOrNil(lua_State* state) {
    ProcessSerialNumber process = {0, 0};
    pid_t pid = 0;
    // Each step must succeed, and a zero or negative PID counts as no answer. So nil covers both
    // having no front process and having one without a usable PID.
    if (GetFrontProcess(&process) == noErr && GetProcessPID(&process, &pid) == noErr && pid > 0)
        lua_pushinteger(state, pid);
    else
        lua_pushnil(state);
    return 1;
}

int selectionOrNil(lua_State* state) {
    if (auto text = primarySelection())
        pushString(state, *text);
    else
        lua_pushnil(state);
    return 1;
}

pid_t processArgument(lua_State* state, int index) {
    lua_Integer pid = luaL_checkinteger(state, index);
    // The upper bound keeps the cast to pid_t from wrapping. Zero and negative values name no
    // process in /proc.
    luaL_argcheck(state, pid > 0 && pid <= 0x7fffffff, index, "process ID out of range");
    return static_cast<pid_t>(pid);
}

int childProcessList(lua_State* state) {
    auto children = childProcesses(processArgument(state, 1));
    // The array part is sized to the child count in advance. Each child becomes a table with pid,
    // name and started, stored at 1..n in the oldest-first order childProcesses returns.
    lua_createtable(state, static_cast<int>(children.size()), 0);
    lua_Integer position = 0;
    for (const auto& child : children) {
        lua_createtable(state, 0, 3);
        lua_pushinteger(state, child.pid);
        lua_setfield(state, -2, "pid");
        pushString(state, child.name);
        lua_setfield(state, -2, "name");
        lua_pushinteger(state, static_cast<lua_Integer>(child.started));
        lua_setfield(state, -2, "started");
        lua_rawseti(state, -2, ++position);
    }
    return 1;
}

int workingFolderOrNil(lua_State* state) {
    if (auto folder = workingFolder(processArgument(state, 1)))
        pushString(state, *folder);
    else
        lua_pushnil(state);
    return 1;
}

int readFileBytes(lua_State* state) {
    std::string path = pathArgument(state, 1);
    lua_Integer limit = luaL_optinteger(state, 2, kDefaultReadLimit);
    luaL_argcheck(state, limit >= 0 && limit <= kLargestReadLimit, 2, "byte count out of range");
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return pushFailure(state, path, errno);
    // Files under /proc report no size, so the file is read to its end (or the limit).
    std::string bytes;
    char buffer[8192];
    // The file is read in 8 KiB pieces until the limit or a short read. With a limit of 10000, the
    // first read asks for 8192 and the second for 1808. A limit of 0 reads nothing but still fails
    // on a file that cannot be opened.
    while (static_cast<lua_Integer>(bytes.size()) < limit) {
        size_t wanted = std::min<size_t>(sizeof buffer, static_cast<size_t>(limit) - bytes.size());
        size_t got = std::fread(buffer, 1, wanted, file);
        bytes.append(buffer, got);
        if (got < wanted)
            break;
    }
    bool failed = std::ferror(file);
    // errno is taken before fclose, which may itself change it.
    int code = errno;
    std::fclose(file);
    if (failed)
        return pushFailure(state, path, code);
    pushString(state, bytes);
    return 1;
}

int readLinkTarget(lua_State* state) {
    std::string path = pathArgument(state, 1);
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return pushFailure(state, path, errno);
        // readlink neither terminates the result nor reports truncation, so a result that fills
        // the buffer may be cut short. The buffer then doubles (4096, 8192, ...) until the target
        // fits or 1 MiB is reached; a 5000-byte target takes two calls.
        if (static_cast<size_t>(length) < buffer.size()) {
            lua_pushlstring(state, buffer.data(), static_cast<size_t>(length));
            return 1;
        }
        if (buffer.size() >= 1024 * 1024)
            return pushFailure(state, path, ENAMETOOLONG);
        buffer.resize(buffer.size() * 2);
    }
}

int listDirectoryNames(lua_State* state) {
    std::string path = pathArgument(state, 1);
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return pushFailure(state, path, errno);
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        // "." and ".." are left out, so an empty folder gives an empty table. Hidden names are
        // kept.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(directory);
    // readdir order depends on the file system, so the names are sorted bytewise to give scripts a
    // stable order.
    std::sort(names.begin(), names.end());
    // The size passed is only a preallocation hint, capped at 2^20 to keep it within int. Every
    // name is still stored.
    lua_createtable(state, static_cast<int>(std::min<size_t>(names.size(), 1 << 20)), 0);
    lua_Integer position = 0;
    for (const auto& name : names) {
        pushString(state, name);
        lua_rawseti(state, -2, ++position);
    }
    return 1;
}

int homeOrNil(lua_State* state) {
    const char* home = std::getenv("HOME");
    if (home && *home)
        lua_pushstring(state, home);
    else
        lua_pushnil(state);
    return 1;
}

} // namespace

void pushKeyvaneLibrary(lua_State* state) {
    // The final null entry ends the list for luaL_newlib. The new table is left on top of the
    // stack for the caller.
    const luaL_Reg functions[] = {
        {"file", makeFile},
        {"isFile", isFile},
        {"run", runProgramByArguments},
        {"frontWindowTitle", frontWindowTitleOrNil},
        {"frontProcessID", frontProcessIDOrNil},
        {"selection", selectionOrNil},
        {"childProcesses", childProcessList},
        {"workingFolder", workingFolderOrNil},
        {"readFile", readFileBytes},
        {"readLink", readLinkTarget},
        {"listDirectory", listDirectoryNames},
        {"home", homeOrNil},
        {nullptr, nullptr},
    };
    luaL_newlib(state, functions);
}

void addKeyvaneLibrary() {
    OSAAddLibrary("keyvane", pushKeyvaneLibrary);
}

ComponentInstance openProviderScriptingComponent() {
    // The library is registered before the component is opened, so that scripts run through this
    // component see `keyvane`.
    addKeyvaneLibrary();
    return OpenDefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype);
}

} // namespace scripting
