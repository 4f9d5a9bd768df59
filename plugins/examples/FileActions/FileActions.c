/* FileActions.c - a contextual-menu plug-in for files and folders: copy their paths, file URIs or
 * names to the clipboard, open a terminal in the folder, and show how much space they take. */
#define _GNU_SOURCE
#include <Carbon/Carbon.h>

#include "ExternalPrograms.h"
#include "MenuRecords.h"
#include "PluginCOM.h"

#include <ftw.h>
#include <libgen.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Command IDs returned by the examine callback and passed back when the user picks an item. */
enum {
    kCopyPathCommand = 1,
    kCopyFileURICommand = 2,
    kCopyNameCommand = 3,
    kOpenTerminalCommand = 4,
    kShowSizeCommand = 5
};

/* The POSIX paths of the files and folders of a context. */
typedef struct PathList {
    /* Heap-allocated strings owned by the list; count includes only paths that resolved. */
    char** paths;
    size_t count;
} PathList;

/* Leaves the list empty, so calling it a second time, or on a list whose contents were moved out,
   does nothing. */
static void FreePathList(PathList* list) {
    for (size_t i = 0; i < list->count; ++i)
        free(list->paths[i]);
    free(list->paths);
    list->paths = NULL;
    list->count = 0;
}

/* The path of one context item: an alias is resolved (so a moved file is still found); other file
 * descriptors are coerced to an alias first. */
static char* CopyItemPath(const AEDesc* item) {
    /* Either branch leaves a separate alias descriptor in alias, which is always disposed before
       returning. */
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
    /* AEGetDescData copies the alias record into the handle's memory so it can be used as an
       AliasHandle. */
    if (handle && AEGetDescData(&alias, *handle, size) == noErr) {
        FSRef ref;
        Boolean wasChanged = false;
        UInt8 buffer[PATH_MAX];
        /* Resolving the alias finds the file's current location; the resulting path must fit in
           PATH_MAX bytes. */
        if (FSResolveAlias(NULL, (AliasHandle)handle, &ref, &wasChanged) == noErr &&
            FSRefMakePath(&ref, buffer, sizeof buffer) == noErr)
            path = strdup((const char*)buffer);
    }
    if (handle)
        DisposeHandle(handle);
    AEDisposeDesc(&alias);
    return path;
}

/* False when the context is not a list of files and folders (text, or nothing). */
static bool CopyContextPaths(const AEDesc* context, PathList* out) {
    out->paths = NULL;
    out->count = 0;
    long count = 0;
    /* Files and folders arrive as an AE list; text or any other descriptor type yields false and
       an empty list. */
    if (!context || context->descriptorType != typeAEList || AECountItems(context, &count) != noErr ||
        count < 1)
        return false;
    out->paths = calloc((size_t)count, sizeof(char*));
    if (!out->paths)
        return false;
    /* AE list indexes start at 1; an item that cannot be fetched or resolved is skipped, so count
       can end up smaller than the list. */
    for (long index = 1; index <= count; ++index) {
        AEDesc item = {typeNull, NULL};
        if (AEGetNthDesc(context, index, typeWildCard, NULL, &item) != noErr)
            continue;
        char* path = CopyItemPath(&item);
        AEDisposeDesc(&item);
        if (path)
            out->paths[out->count++] = path;
    }
    /* A list whose items all failed is treated like a context with no files. */
    if (out->count == 0) {
        FreePathList(out);
        return false;
    }
    return true;
}

/* ---- Copying ---- */

typedef enum { kPathsAsPOSIX, kPathsAsURIs, kPathsAsNames } PathStyle;

/* Appends `text` percent-encoded as a URI path (unreserved characters and '/' kept). */
static size_t AppendURIPath(char* out, const char* text) {
    /* With out NULL, only the encoded length is returned; CreateClipboardText calls it that way to
       size its buffer, then again to write. For example, "/a b" gives "/a%20b", length 6. */
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
        bool keep = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                    strchr("-._~/", *c);
        if (keep) {
            if (out)
                out[n] = (char)*c;
            n += 1;
        } else {
            if (out) {
                out[n] = '%';
                out[n + 1] = hex[*c >> 4];
                out[n + 2] = hex[*c & 15];
            }
            n += 3;
        }
    }
    return n;
}

/* Returns the text after the last slash, or the whole path when there is no slash or it ends with
   one, so "/x/y" gives "y" but "/x/y/" gives "/x/y/". */
static const char* LastComponent(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

/* One line per item, no newline after the last, so that a single path pastes cleanly. */
static char* CreateClipboardText(const PathList* list, PathStyle style) {
    size_t total = 1;
    for (size_t i = 0; i < list->count; ++i) {
        const char* path = list->paths[i];
        total += style == kPathsAsURIs    ? strlen("file://") + AppendURIPath(NULL, path)
                 : style == kPathsAsNames ? strlen(LastComponent(path))
                                          : strlen(path);
        total += 1;
    }
    char* text = malloc(total);
    if (!text)
        return NULL;
    size_t n = 0;
    for (size_t i = 0; i < list->count; ++i) {
        const char* path = list->paths[i];
        if (i > 0)
            text[n++] = '\n';
        if (style == kPathsAsURIs) {
            memcpy(text + n, "file://", 7);
            n += 7;
            n += AppendURIPath(text + n, path);
        } else {
            const char* part = style == kPathsAsNames ? LastComponent(path) : path;
            size_t length = strlen(part);
            memcpy(text + n, part, length);
            n += length;
        }
    }
    text[n] = '\0';
    return text;
}

static void CopyPaths(const PathList* list, PathStyle style) {
    char* text = CreateClipboardText(list, style);
    if (!text)
        return;
    /* The length excludes the NUL; a failed copy shows a message but the text is freed either way. */
    if (!CopyTextToClipboard(text, strlen(text)))
        ShowMessage("Copy to Clipboard", "No clipboard tool was found. Install xclip, xsel or wl-clipboard.");
    free(text);
}

/* ---- Terminal ---- */

/* The folder itself, or the folder that holds a file. */
static char* CopyFolderOf(const char* path) {
    struct stat info;
    /* A path that stat cannot read is treated as a file, so its parent is used. */
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        return strdup(path);
    /* dirname may modify its argument, so it is given a copy, and its result is duplicated before
       that copy is freed. */
    char* copy = strdup(path);
    if (!copy)
        return NULL;
    char* folder = strdup(dirname(copy));
    free(copy);
    return folder;
}

static void OpenTerminal(const char* folder) {
    static const char* const kTerminals[] = {
        "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty", "alacritty", "xterm"};
    char path[PATH_MAX];
    const char* chosen = NULL;
    /* A non-empty $TERMINAL that FindProgram can locate wins; otherwise the fixed list is tried in
       order, and the first program found is started. */
    const char* preferred = getenv("TERMINAL");
    if (preferred && *preferred && FindProgram(preferred, path, sizeof path))
        chosen = preferred;
    for (size_t i = 0; !chosen && i < sizeof kTerminals / sizeof kTerminals[0]; ++i) {
        if (FindProgram(kTerminals[i], path, sizeof path))
            chosen = kTerminals[i];
    }
    if (!chosen) {
        ShowMessage("Open Terminal Here", "No terminal emulator was found. Set $TERMINAL or install xterm.");
        return;
    }
    /* Terminals start their shell in the folder they are started in. */
    char* argv[] = {(char*)chosen, NULL};
    /* folder is passed as the place to start the terminal in; no arguments beyond the program name
       are given. */
    if (!RunProgram(path, argv, folder, NULL, 0))
        ShowMessage("Open Terminal Here", "The terminal could not be started.");
}

/* ---- Size ---- */

typedef struct SizeTotals {
    /* bytes sums st_size of files and symlinks; unreadable counts entries that nftw reports with
       any other type. */
    unsigned long long bytes;
    unsigned long long files;
    unsigned long long folders;
    unsigned long long unreadable;
} SizeTotals;

/* nftw has no user pointer; each size computation runs on its own thread. */
static _Thread_local SizeTotals* tCurrentTotals;

/* nftw callback; always returns 0 so the walk continues past errors, which are counted instead. */
static int AddToTotals(const char* path, const struct stat* info, int kind, struct FTW* where) {
    (void)path;
    (void)where;
    /* With FTW_PHYS, symlinks are not followed, so a link adds its own size, not its target's. */
    if (kind == FTW_F || kind == FTW_SL) {
        tCurrentTotals->bytes += (unsigned long long)info->st_size;
        tCurrentTotals->files += 1;
    } else if (kind == FTW_D || kind == FTW_DP) {
        tCurrentTotals->folders += 1;
    } else {
        tCurrentTotals->unreadable += 1;
    }
    return 0;
}

/* Uses powers of 1000 and stops at PB. 999 gives "999 bytes"; 1500000 gives "1.5 MB (1500000
   bytes)". */
static void FormatBytes(unsigned long long bytes, char* out, size_t size) {
    static const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000) {
        snprintf(out, size, "%llu bytes", bytes);
        return;
    }
    double value = (double)bytes;
    size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1000.0;
        unit += 1;
    }
    snprintf(out, size, "%.1f %s (%llu bytes)", value, kUnits[unit], bytes);
}

/* Thread body; takes ownership of list and frees it and the list itself when done. */
static void* ComputeAndShowSize(void* argument) {
    PathList* list = argument;
    SizeTotals totals = {0, 0, 0, 0};
    /* Points the thread-local pointer at this thread's totals before any walk, since AddToTotals
       reaches them only through it. */
    tCurrentTotals = &totals;
    for (size_t i = 0; i < list->count; ++i)
        nftw(list->paths[i], AddToTotals, 16, FTW_PHYS);

    char amount[64];
    FormatBytes(totals.bytes, amount, sizeof amount);
    char body[PATH_MAX + 256];
    int n = list->count == 1 ? snprintf(body, sizeof body, "%s\n%s", LastComponent(list->paths[0]), amount)
                             : snprintf(body, sizeof body, "%zu items\n%s", list->count, amount);
    /* The file and folder line is added only when it says more than the first line: for a single
       plain file it is left out. */
    if (n > 0 && (size_t)n < sizeof body && (totals.files > 1 || totals.folders > 0))
        snprintf(body + n, sizeof body - (size_t)n, "\n%llu files in %llu folders", totals.files,
                 totals.folders);
    /* Appended at the current end, so it still lands correctly when the previous line was not
       added. */
    if (totals.unreadable)
        snprintf(body + strlen(body), sizeof body - strlen(body), "\n%llu items could not be read",
                 totals.unreadable);
    ShowMessage("Show Size", body);

    FreePathList(list);
    free(list);
    return NULL;
}

/* Large folders take a while: the walk runs on a thread of its own so the host stays responsive. */
static void ShowSize(PathList* list) {
    /* The paths are moved into a heap copy for the thread and the caller's list is emptied, so the
       caller's later FreePathList frees nothing twice. */
    PathList* owned = malloc(sizeof *owned);
    if (!owned) {
        FreePathList(list);
        return;
    }
    *owned = *list;
    list->paths = NULL;
    list->count = 0;
    pthread_attr_t attributes;
    pthread_t thread;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    /* The thread is detached so nobody has to join it; if it cannot be created, the size is
       computed on this thread instead. */
    if (pthread_create(&thread, &attributes, ComputeAndShowSize, owned) != 0)
        ComputeAndShowSize(owned);
    pthread_attr_destroy(&attributes);
}

/* ---- The interface ---- */

static OSStatus FileActionsExamineContext(void* thisInstance, const AEDesc* inContext,
                                          AEDescList* outCommandPairs) {
    (void)thisInstance;
    PathList list;
    /* The list is built only to test whether the context holds files, then freed; the selection
       handler builds it again. */
    if (!CopyContextPaths(inContext, &list))
        return noErr; /* nothing to offer for text */
    FreePathList(&list);

    /* The titles stay the same for one item or many: a hot key is bound to a title, and it should work
     * on any selection. Each command puts one line per item on the clipboard. */
    OSStatus status = AddMenuCommand(outCommandPairs, "Copy Path", kCopyPathCommand, kMenuItemAttrDynamic,
                                     kMenuNoModifiers);
    if (status == noErr)
        status = AddMenuCommand(outCommandPairs, "Copy File URI", kCopyFileURICommand, kMenuItemAttrDynamic,
                                kMenuOptionModifier);
    if (status == noErr)
        status = AddMenuCommand(outCommandPairs, "Copy Name", kCopyNameCommand, 0, kMenuNoModifiers);
    if (status == noErr)
        status = AddMenuSeparator(outCommandPairs);
    if (status == noErr)
        status =
            AddMenuCommand(outCommandPairs, "Open Terminal Here", kOpenTerminalCommand, 0, kMenuNoModifiers);
    if (status == noErr)
        status = AddMenuCommand(outCommandPairs, "Show Size", kShowSizeCommand, 0, kMenuNoModifiers);
    return status;
}

static OSStatus FileActionsHandleSelection(void* thisInstance, AEDesc* inContext, SInt32 inCommandID) {
    (void)thisInstance;
    PathList list;
    /* Returns paramErr when the context holds no file paths. */
    if (!CopyContextPaths(inContext, &list))
        return paramErr;
    switch (inCommandID) {
    case kCopyPathCommand:
        CopyPaths(&list, kPathsAsPOSIX);
        break;
    case kCopyFileURICommand:
        CopyPaths(&list, kPathsAsURIs);
        break;
    case kCopyNameCommand:
        CopyPaths(&list, kPathsAsNames);
        break;
    case kOpenTerminalCommand: {
        /* Only the first item is used, whatever the number of items selected. */
        char* folder = CopyFolderOf(list.paths[0]);
        if (folder)
            OpenTerminal(folder);
        free(folder);
        break;
    }
    case kShowSizeCommand:
        /* Moves the paths out of list, leaving the FreePathList below with nothing to free. */
        ShowSize(&list);
        break;
    default:
        break;
    }
    FreePathList(&list);
    return noErr;
}

/* Nothing to release: each callback frees what it allocated before returning. */
static void FileActionsPostMenuCleanup(void* thisInstance) {
    (void)thisInstance;
}

/* Function table handed to the host; the callbacks are listed in the order
   ContextualMenuInterfaceStruct declares them. */
static ContextualMenuInterfaceStruct sFileActionsFunctions = {
    NULL,
    CMPluginQueryInterface,
    CMPluginAddRef,
    CMPluginRelease,
    FileActionsExamineContext,
    FileActionsHandleSelection,
    FileActionsPostMenuCleanup,
};

/* Named in Info.plist under CFPlugInFactories. */
void* FileActionsFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
void* FileActionsFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    (void)allocator;
    /* Any other type ID gets NULL, so this factory only makes contextual-menu instances. */
    if (!CFEqual(typeID, kContextualMenuTypeID))
        return NULL;
    CFUUIDRef factoryID = CFUUIDGetConstantUUIDWithBytes(NULL, 0x69, 0x91, 0x99, 0x29, 0xFB, 0x81, 0x49, 0x3C,
                                                         0xBF, 0x0F, 0x5D, 0x87, 0x1A, 0xFF, 0x05, 0x94);
    return CMPluginCreateInstance(&sFileActionsFunctions, factoryID);
}
