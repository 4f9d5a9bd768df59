// SelectionAnswer.h - answering, inside a file manager, the query the agent sends Finder for its
// selection, its insertion location and each item as an alias.
#pragma once

#include "ShownItems.h"

#include <AE/AE.h>

namespace filemanagers {

// Installs the get-data handler (Core suite) of the process, which also starts serving the process's
// Apple-event port on the main run loop, and answers from the source:
//   - the application's selection property ('sele'): a list of item specifiers, one per selected path
//     that is a local file or folder, in order (an empty list when nothing is selected;
//     errAENoSuchObject when items are selected but none of them is a local file or folder);
//   - its insertion location ('pins'): the specifier of the folder shown (errAENoSuchObject when none);
//   - an item specifier with the requested type typeAlias: the item's alias (errAENoSuchObject when it
//     no longer exists, errAECoercionFail for any other requested type).
// An item specifier is of class 'docf' (file) or 'cfol' (folder), form name, the POSIX path in UTF-8 as
// key, in the application. Returns the status of the installation.
OSErr InstallSelectionAnswer(ShownItemsSource source);

// The handler itself, for tests: answers one get-data event into the reply.
OSErr AnswerGetData(const ShownItemsSource& source, const AppleEvent* event, AppleEvent* reply);

} // namespace filemanagers
