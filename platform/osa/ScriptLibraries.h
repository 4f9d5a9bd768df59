// ScriptLibraries.h - the tables the process added for its scripts (OSAAddLibrary), per run (internal).
#pragma once

struct lua_State;

namespace osa {

// Sets each added library, freshly pushed, as a field of the table at `environment`.
void setAddedLibraries(lua_State* state, int environment);

} // namespace osa
