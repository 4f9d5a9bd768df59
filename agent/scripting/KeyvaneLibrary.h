// KeyvaneLibrary.h - the `keyvane` table: what a context-provider script needs from the system.
#pragma once

#include <OSA/Components.h>

struct lua_State;

namespace scripting {

// Pushes a new `keyvane` table:
//   file(path)                   a file reference (becomes an alias), or nil and a message when the file
//                                does not exist; "~" and "~/..." start at HOME; relative paths are errors
//   isFile(value)                whether the value is a file reference
//   run(program, arg, ...)       runs the program with exactly these arguments, never through a shell;
//                                returns its standard output and exit status, or nil and a message
//   frontWindowTitle()           the active window's title, or nil
//   frontProcessID()             the process ID of the front application, or nil
//   selection()                  the text selected in the front application (its X PRIMARY selection,
//                                only while one of its windows owns it; at most 250 ms), or nil
//   childProcesses(pid)          the children of a process, oldest first: {pid=, name=, started=}
//   workingFolder(pid)           the folder a process works in, or nil
//   readFile(path [, maxBytes])  the file's bytes (at most 1 MB unless asked), or nil and a message
//   readLink(path)               the target of a symbolic link, or nil and a message
//   listDirectory(path)          the sorted names in a folder, or nil and a message
//   home()                       the HOME folder, or nil
void pushKeyvaneLibrary(lua_State* state);

// Offers the table to every script this process runs afterwards, as `keyvane` (OSAAddLibrary).
void addKeyvaneLibrary();

// The generic scripting component, its scripts seeing `keyvane`; the caller closes it (CloseComponent).
ComponentInstance openProviderScriptingComponent();

} // namespace scripting
