/* ActionCache.h - the actions of every source, read once and read again only when one of the files
 * or folders they came from changed. */
#ifndef FILE_MANAGER_ACTIONS_ACTION_CACHE_H
#define FILE_MANAGER_ACTIONS_ACTION_CACHE_H

#include "Actions.h"

/* The current actions (FileAction*), re-read first when the folders changed. Borrowed: valid until
 * the next call. */
const GPtrArray* CurrentActions(void);

/* The action a command ID stands for in the list last returned, or NULL. */
const FileAction* ActionForCommand(int commandID);

#endif
