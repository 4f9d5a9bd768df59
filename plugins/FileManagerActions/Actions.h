/* Actions.h - the actions the user's file managers define, read into one model: where each came
 * from, when it shows, and how its command line is turned into an argument vector. */
#ifndef FILE_MANAGER_ACTIONS_ACTIONS_H
#define FILE_MANAGER_ACTIONS_ACTIONS_H

#include <glib.h>

typedef enum {
    kSourceNautilus,
    kSourceThunar,
    kSourceNemo,
    kSourceDesktopActions,
    kSourceKDEServiceMenus,
    kSourceCount
} ActionSource;

typedef enum {
    kRunScript,      /* a Nautilus script: the file itself, with the selection in its environment */
    kRunQuotedLine,  /* Thunar, Nemo: tokens replaced by shell-quoted values, then split like a shell */
    kRunDesktopExec, /* desktop entries: split first, then field codes expanded per argument */
} RunStyle;

/* Thunar's appearance conditions. */
enum {
    kShowForDirectories = 1 << 0,
    kShowForAudio = 1 << 1,
    kShowForImages = 1 << 2,
    kShowForText = 1 << 3,
    kShowForVideo = 1 << 4,
    kShowForOther = 1 << 5,
};

typedef struct FileAction {
    ActionSource source;
    char* title;
    char* submenu; /* "A/B" for nested submenus inside the source's own, or NULL */
    RunStyle style;
    char* command;     /* the script's path, or the command line */
    char* actionDir;   /* the folder of the file that defined it (Nemo's <relative> programs) */
    char** patterns;   /* file-name globs, any matching; NULL for any name */
    char** mimeTypes;  /* "type/sub", a whole "type/" family, "all/all", "all/allfiles", "!negated"; NULL for
                          any */
    char** extensions; /* Nemo's Extensions; NULL for any */
    guint appearance;  /* Thunar's conditions; 0 when the format has none */
    int minCount, maxCount; /* how many items the selection may hold (maxCount < 0: no limit) */
} FileAction;

/* One item of the selection, looked at once per menu. */
typedef struct SelectedItem {
    char* path;
    char* contentType; /* from the shared MIME database; "inode/directory" for folders */
    gboolean isDirectory;
} SelectedItem;

FileAction* FileActionNew(ActionSource source, const char* title, RunStyle style, const char* command,
                          const char* actionDir);
void FileActionFree(gpointer action);

/* Whether the action shows for the selection (a GPtrArray of SelectedItem*). */
gboolean FileActionApplies(const FileAction* action, const GPtrArray* items);

/* Starts the action on the selection without waiting for it; FALSE with `error` set when it could not. */
gboolean FileActionRun(const FileAction* action, const GPtrArray* items, GError** error);

SelectedItem* SelectedItemNew(const char* path);
void SelectedItemFree(gpointer item);

/* The readers: each appends the actions of its format to `actions` and the files and folders it read
 * to `watched` (char* paths, to notice changes). A malformed file is skipped with one log line. */
void ReadNautilusScripts(GPtrArray* actions, GPtrArray* watched);
void ReadThunarActions(GPtrArray* actions, GPtrArray* watched);
void ReadNemoActions(GPtrArray* actions, GPtrArray* watched);
void ReadDesktopActions(GPtrArray* actions, GPtrArray* watched);
void ReadKDEServiceMenus(GPtrArray* actions, GPtrArray* watched);

/* The XDG folders, read from the environment each time (GLib caches its own answers for the life of
 * the process, and the agent outlives changes of them in tests). */
char* UserDataDir(void);
char* UserConfigDir(void);
char** SystemDataDirs(void);

/* Keyvane's own "Keyvane Menu" entry: listing it would open the pop-up from inside the pop-up. */
gboolean IsKeyvaneMenuEntry(const char* title, const char* command);

/* One line on standard error (the agent's log) naming the file skipped and why. */
void LogSkippedFile(const char* path, const char* reason);

#endif
