// ScriptSandbox.h - the restricted standard library a script sees, and how its errors are described.
#pragma once

#include <OSA/OSA.h>

#include <string>

struct lua_State;

namespace osa {

// Opens the libraries the sandbox copies from (base, coroutine, table, string, math, utf8, os) and the
// file-reference type, once per state. The opened globals themselves are never given to a script.
void installStandardLibraries(lua_State* state);

// Pushes a new global table for one run: the harmless base functions, copies of the coroutine, table,
// string, math and utf8 libraries, os.clock/date/difftime/getenv/time, print (to standard output) and
// the libraries the process added (OSAAddLibrary). Loading code, files, modules, the debug library and
// running commands through a shell are absent.
void pushFreshEnvironment(lua_State* state);

// Whether the environment gives this name itself (an added library may not take it).
bool isEnvironmentName(const char* name);

// The OSA error number and message of an error object raised by a script: a string (or number) is the
// message with errOSAScriptError; a table may carry `message` and an integer `number`.
void describeRaisedError(lua_State* state, int index, OSAError* number, std::string* message);

} // namespace osa
