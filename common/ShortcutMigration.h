// ShortcutMigration.h - the one-time copy of the shortcut list from the older domain, and the save
// path that writes the list with the format version.
#pragma once

#include <CoreFoundation/CFArray.h>

// What the configuration application does around the migration, passed in so the steps stay testable.
struct ShortcutMigrationHooks {
    void* context;
    // Asks the system to re-read the Services offered (may be null).
    void (*updateDynamicServices)(void* context);
    // Tells the agent to reload after the list has been saved and synchronised (may be null).
    void (*shortcutsSaved)(void* context);
};

// Writes the list under "CM_SHORTCUTS" and kKeyvaneVersion under "VERSION" in kKeyvaneIdentifier and
// synchronises the domain. Returns the result of the synchronisation; false for a null list.
Boolean SaveShortcutListToSharedDomain(CFArrayRef list);

// When kKeyvaneIdentifier has no numeric "VERSION": calls updateDynamicServices, then, if
// kKeyvaneOld32Identifier has no numeric "VERSION" either, loads its "CM_SHORTCUTS" as a mutable list,
// saves it with SaveShortcutListToSharedDomain, calls shortcutsSaved and returns the list (owned by the
// caller, to replace its own). Returns null when nothing was migrated. The old domain is never written.
CFMutableArrayRef MigrateShortcutsFromOldDomain(const ShortcutMigrationHooks* hooks);
