/* FileManagerActions.c - a contextual-menu plug-in that offers, for files and folders, the actions
 * the user's file managers define (Nautilus scripts, Thunar custom actions, Nemo actions,
 * desktop-entry file actions, KDE service menus), each source in a submenu of its own, and runs the
 * chosen one the way its file manager would. */
#include <Carbon/Carbon.h>

#include "ActionCache.h"
#include "MenuRecords.h"
#include "PluginCOM.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

static const char* const kSourceTitles[kSourceCount] = {
    [kSourceNautilus] = "Nautilus Scripts",
    [kSourceThunar] = "Thunar Actions",
    [kSourceNemo] = "Nemo Actions",
    [kSourceDesktopActions] = "File Manager Actions",
    [kSourceKDEServiceMenus] = "Service Menus",
};

/* The path of one context item: an alias is resolved (so a moved file is still found); other file
 * descriptors are coerced to an alias first. */
static char* CopyItemPath(const AEDesc* item) {
    AEDesc alias = {typeNull, NULL};
    if (item->descriptorType == typeAlias) {
        if (AEDuplicateDesc(item, &alias) != noErr)
            return NULL;
    } else if (AECoerceDesc(item, typeAlias, &alias) != noErr) {
        return NULL;
    }
    char* path = NULL;
    Size size = AEGetDescDataSize(&alias);
    Handle handle = size > 0 ? NewHandle(size) : NULL;
    if (handle && AEGetDescData(&alias, *handle, size) == noErr) {
        FSRef ref;
        Boolean wasChanged = false;
        UInt8 buffer[PATH_MAX];
        if (FSResolveAlias(NULL, (AliasHandle)handle, &ref, &wasChanged) == noErr &&
            FSRefMakePath(&ref, buffer, sizeof buffer) == noErr)
            path = g_strdup((const char*)buffer);
    }
    if (handle)
        DisposeHandle(handle);
    AEDisposeDesc(&alias);
    return path;
}

/* The selected items (SelectedItem*), or NULL when the context is not a list of files and folders. */
static GPtrArray* CopySelection(const AEDesc* context) {
    long count = 0;
    if (!context || context->descriptorType != typeAEList || AECountItems(context, &count) != noErr ||
        count < 1)
        return NULL;
    GPtrArray* items = g_ptr_array_new_with_free_func(SelectedItemFree);
    for (long index = 1; index <= count; ++index) {
        AEDesc item = {typeNull, NULL};
        if (AEGetNthDesc(context, index, typeWildCard, NULL, &item) != noErr)
            continue;
        char* path = CopyItemPath(&item);
        AEDisposeDesc(&item);
        if (path)
            g_ptr_array_add(items, SelectedItemNew(path));
        g_free(path);
    }
    if (items->len == 0)
        g_clear_pointer(&items, g_ptr_array_unref);
    return items;
}

/* The part of `submenu` below `prefix` ("" for the top), or NULL when it is not inside it. */
static const char* Below(const char* submenu, const char* prefix) {
    const char* path = submenu ? submenu : "";
    size_t length = strlen(prefix);
    if (length == 0)
        return path;
    if (strncmp(path, prefix, length) != 0 || (path[length] != '/' && path[length] != '\0'))
        return NULL;
    return path[length] == '/' ? path + length + 1 : path + length;
}

/* Appends the commands of `source` that apply and sit at `prefix`, and a submenu for each folder below
 * it, in the order they were read. */
static OSStatus AddLevel(AEDescList* list, const GPtrArray* actions, const gboolean* applies,
                         ActionSource source, const char* prefix) {
    GHashTable* done = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    OSStatus status = noErr;
    for (guint i = 0; i < actions->len && status == noErr; ++i) {
        const FileAction* action = g_ptr_array_index(actions, i);
        const char* rest = action->source == source && applies[i] ? Below(action->submenu, prefix) : NULL;
        if (!rest)
            continue;
        if (*rest == '\0') {
            status = AddMenuCommand(list, action->title, (SInt32)(i + 1), 0, kMenuNoModifiers);
            continue;
        }
        const char* slash = strchr(rest, '/');
        g_autofree char* name = slash ? g_strndup(rest, (gsize)(slash - rest)) : g_strdup(rest);
        if (g_hash_table_contains(done, name))
            continue;
        g_autofree char* inner = *prefix ? g_strconcat(prefix, "/", name, NULL) : g_strdup(name);
        AEDescList submenu;
        status = AECreateList(NULL, 0, false, &submenu);
        if (status != noErr)
            break;
        status = AddLevel(&submenu, actions, applies, source, inner);
        if (status == noErr)
            status = AddSubmenu(list, name, &submenu);
        AEDisposeDesc(&submenu);
        g_hash_table_add(done, g_steal_pointer(&name));
    }
    g_hash_table_destroy(done);
    return status;
}

static OSStatus FileManagerActionsExamineContext(void* thisInstance, const AEDesc* inContext,
                                                 AEDescList* outCommandPairs) {
    (void)thisInstance;
    GPtrArray* items = CopySelection(inContext);
    if (!items)
        return noErr; /* nothing to offer for text */
    const GPtrArray* actions = CurrentActions();
    gboolean* applies = g_new0(gboolean, actions->len + 1);
    gboolean perSource[kSourceCount] = {FALSE};
    for (guint i = 0; i < actions->len; ++i) {
        const FileAction* action = g_ptr_array_index(actions, i);
        applies[i] = FileActionApplies(action, items);
        perSource[action->source] = perSource[action->source] || applies[i];
    }
    OSStatus status = noErr;
    for (int source = 0; source < kSourceCount && status == noErr; ++source) {
        if (!perSource[source])
            continue;
        AEDescList submenu;
        status = AECreateList(NULL, 0, false, &submenu);
        if (status != noErr)
            break;
        status = AddLevel(&submenu, actions, applies, (ActionSource)source, "");
        if (status == noErr)
            status = AddSubmenu(outCommandPairs, kSourceTitles[source], &submenu);
        AEDisposeDesc(&submenu);
    }
    g_free(applies);
    g_ptr_array_unref(items);
    return status;
}

static OSStatus FileManagerActionsHandleSelection(void* thisInstance, AEDesc* inContext, SInt32 inCommandID) {
    (void)thisInstance;
    const FileAction* action = ActionForCommand(inCommandID);
    GPtrArray* items = CopySelection(inContext);
    if (!action || !items) {
        if (items)
            g_ptr_array_unref(items);
        return paramErr;
    }
    GError* error = NULL;
    OSStatus status = noErr;
    if (!FileActionRun(action, items, &error)) {
        fprintf(stderr, "File Manager Actions: \"%s\" could not be started: %s\n", action->title,
                error ? error->message : "unknown error");
        status = paramErr;
    }
    g_clear_error(&error);
    g_ptr_array_unref(items);
    return status;
}

static void FileManagerActionsPostMenuCleanup(void* thisInstance) {
    (void)thisInstance;
}

static ContextualMenuInterfaceStruct sFileManagerActionsFunctions = {
    NULL,
    CMPluginQueryInterface,
    CMPluginAddRef,
    CMPluginRelease,
    FileManagerActionsExamineContext,
    FileManagerActionsHandleSelection,
    FileManagerActionsPostMenuCleanup,
};

/* Named in Info.plist under CFPlugInFactories. */
void* FileManagerActionsFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
void* FileManagerActionsFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    (void)allocator;
    if (!CFEqual(typeID, kContextualMenuTypeID))
        return NULL;
    CFUUIDRef factoryID = CFUUIDGetConstantUUIDWithBytes(NULL, 0x3D, 0x5B, 0x8E, 0x41, 0x7C, 0x20, 0x4A, 0x93,
                                                         0xB6, 0x1F, 0x0E, 0x72, 0xC9, 0x54, 0xA8, 0x36);
    return CMPluginCreateInstance(&sFileManagerActionsFunctions, factoryID);
}
