/* OSALibraries.h - tables a process offers every script it runs, and the file-reference value.
 *
 * The generic component runs Lua 5.4 (the C++ build of the library); a process extends what its scripts
 * see by adding named tables to the environment each run starts with, written against the Lua API.
 *
 * Ownership: nothing here is retained or released; a path handed back is borrowed from the value on the
 * Lua stack and lives as long as that value stays there. */
#ifndef MACPLATFORM_OSA_OSALIBRARIES_H
#define MACPLATFORM_OSA_OSALIBRARIES_H

#include <MacTypes.h>
#include <OSA/OSA.h>

#include <stddef.h>

struct lua_State;

MP_EXTERN_C_BEGIN

/* Pushes one new table (the library) onto the state's stack. */
typedef void (*OSALibraryPushProcPtr)(struct lua_State* state);

/* From now on every run of every script in this process finds, under `name` in its fresh environment, a
 * table that `push` makes for that run. Adding a name again replaces its function. paramErr for a NULL
 * or empty name, a NULL function, or a name the environment already gives (print, string, os, _G and the
 * other standard names). Call it before the scripts that use the library run. */
MP_EXPORT OSAError OSAAddLibrary(const char* name, OSALibraryPushProcPtr push);

/* Pushes a new file reference for an absolute path: a value that names a file, printable, comparable,
 * with a `path()` method, that becomes an alias descriptor when a script returns it. */
MP_EXPORT void OSAPushFileReference(struct lua_State* state, const char* path, size_t length);

/* When the value at `index` is a file reference, sets *path and *length to its path and returns true;
 * otherwise returns false and leaves them alone. */
MP_EXPORT Boolean OSAGetFileReferencePath(struct lua_State* state, int index, const char** path,
                                          size_t* length);

MP_EXTERN_C_END

#endif
