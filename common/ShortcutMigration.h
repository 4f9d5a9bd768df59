// ShortcutMigration.h - the one save path that writes the shortcut list with the format version, and the
// one-time take-over of the older domain's list.
#pragma once

#include <CoreFoundation/CFArray.h>

// What the configuration application does around the migration, passed in so the steps stay testable.
struct ShortcutMigrationHooks {
    void* context;
    // Asks the system to re-read the Services offered (may be null).
    void (*updateDynamicServices)(void* context);
};

// Writes kKeyvaneVersion under "VERSION" in kKeyvaneIdentifier with whatever else is pending there and
// synchronises the domain. True only when the domain reached its file: only then may the agent be told
// to reload. On false the changes stay pending for the next synchronisation.
Boolean SaveVersionToSharedDomain(void);

// Writes the list under "CM_SHORTCUTS" (nothing for a null list) and the version, as
// SaveVersionToSharedDomain does, with its result.
Boolean SaveShortcutListToSharedDomain(CFArrayRef list);

// When kKeyvaneIdentifier has no numeric "VERSION": calls updateDynamicServices; then, when
// kKeyvaneOld32Identifier has no numeric "VERSION" either and kKeyvaneIdentifier holds no
// "CM_SHORTCUTS" array (a list that is there is never replaced), returns the older domain's
// "CM_SHORTCUTS" as a new mutable list (empty when it has none). The caller takes it over as its own
// list and saves it at once by its normal save path. Null when nothing is to be migrated. Neither
// domain is written here.
CFMutableArrayRef MigrateShortcutsFromOldDomain(const ShortcutMigrationHooks* hooks);
