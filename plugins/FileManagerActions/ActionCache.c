/* ActionCache.c - a stat() of each file and folder read tells whether anything changed since: a new,
 * edited or removed entry changes its folder's modification time, or the file's own. */
#include "ActionCache.h"

#include <sys/stat.h>

/* When `stat` fails, `exists` is FALSE and the other fields stay zero, so a missing path compares
   equal to another missing one. */
typedef struct Stamp {
    char* path;
    gboolean exists;
    struct timespec modified;
    off_t size;
    ino_t inode;
} Stamp;

static GPtrArray* sActions;
static GArray* sStamps;

/* The returned path is a fresh copy that the caller must free. */
static Stamp StampOf(const char* path) {
    struct stat info;
    Stamp stamp = {.path = g_strdup(path)};
    if (stat(path, &info) == 0) {
        stamp.exists = TRUE;
        stamp.modified = info.st_mtim;
        stamp.size = info.st_size;
        stamp.inode = info.st_ino;
    }
    return stamp;
}

/* Returns FALSE before the first load, so the first call reloads. Every watched path is stat'ed
   again on each call, and the first difference stops the scan. */
static gboolean StampsCurrent(void) {
    if (!sStamps)
        return FALSE;
    for (guint i = 0; i < sStamps->len; ++i) {
        const Stamp* old = &g_array_index(sStamps, Stamp, i);
        Stamp now = StampOf(old->path);
        gboolean same =
            now.exists == old->exists && (!now.exists || (now.modified.tv_sec == old->modified.tv_sec &&
                                                          now.modified.tv_nsec == old->modified.tv_nsec &&
                                                          now.size == old->size && now.inode == old->inode));
        g_free(now.path);
        if (!same)
            return FALSE;
    }
    return TRUE;
}

/* Frees only the path; the `Stamp` itself lives inside the array. */
static void ClearStamp(gpointer stamp) {
    g_free(((Stamp*)stamp)->path);
}

/* The readers fill both the action list and the paths to watch; stamps are taken from those paths.
   The previous action list is freed, so pointers from earlier `CurrentActions` or
   `ActionForCommand` calls must not outlive this. */
static void Reload(void) {
    GPtrArray* watched = g_ptr_array_new_with_free_func(g_free);
    GPtrArray* actions = g_ptr_array_new_with_free_func(FileActionFree);
    ReadNautilusScripts(actions, watched);
    ReadThunarActions(actions, watched);
    ReadNemoActions(actions, watched);
    ReadDesktopActions(actions, watched);
    ReadKDEServiceMenus(actions, watched);

    if (sStamps)
        g_array_free(sStamps, TRUE);
    sStamps = g_array_new(FALSE, FALSE, sizeof(Stamp));
    g_array_set_clear_func(sStamps, ClearStamp);
    for (guint i = 0; i < watched->len; ++i) {
        Stamp stamp = StampOf(g_ptr_array_index(watched, i));
        g_array_append_val(sStamps, stamp);
    }
    g_ptr_array_free(watched, TRUE);
    if (sActions)
        g_ptr_array_free(sActions, TRUE);
    sActions = actions;
}

const GPtrArray* CurrentActions(void) {
    if (!StampsCurrent())
        Reload();
    return sActions;
}

/* Command IDs are 1-based: ID 1 is index 0, and 0 or past the end gives NULL. It never reloads, so
   it reads the list from the last load. */
const FileAction* ActionForCommand(int commandID) {
    if (!sActions || commandID < 1 || (guint)commandID > sActions->len)
        return NULL;
    return g_ptr_array_index(sActions, (guint)commandID - 1);
}
