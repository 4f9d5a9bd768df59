/* KeyFileActions.c - the key-file formats, read with GKeyFile: Nemo actions (*.nemo_action),
 * desktop-entry file actions (.desktop files in file-manager/actions) and KDE service menus
 * (.desktop files in kio/servicemenus), from the user's data folder and the system's. */
#include "Actions.h"

#include <stdlib.h>
#include <string.h>

/* One reader per format. `folder` is the directory the file was found in and is passed on as the
   action's actionDir. */
typedef void (*KeyFileReader)(GKeyFile* file, const char* path, const char* folder, GPtrArray* actions);

/* A key that is present but has no entries is folded into NULL, the same as a missing key. So an
   empty "Mimetypes=" means any type rather than none. */
static char** ListOrNull(GKeyFile* file, const char* group, const char* key) {
    char** list = g_key_file_get_string_list(file, group, key, NULL, NULL);
    if (list && !list[0])
        g_clear_pointer(&list, g_strfreev);
    return list;
}

/* Nemo's Dependencies: programs (on PATH, or absolute paths) without which the action is hidden. */
static gboolean DependenciesInstalled(GKeyFile* file, const char* group) {
    /* A missing Dependencies key leaves the list NULL, and the action counts as installed. Each
       entry is stripped in place, and blank entries are ignored. The first program that cannot be
       found hides the action. */
    g_auto(GStrv) programs = g_key_file_get_string_list(file, group, "Dependencies", NULL, NULL);
    for (char** program = programs; program && *program; ++program) {
        const char* name = g_strstrip(*program);
        if (!*name)
            continue;
        g_autofree char* found = g_path_is_absolute(name)
                                     ? (g_file_test(name, G_FILE_TEST_EXISTS) ? g_strdup(name) : NULL)
                                     : g_find_program_in_path(name);
        if (!found)
            return FALSE;
    }
    return TRUE;
}

/* [Nemo Action] Name, Exec, Selection, Extensions, Mimetypes, Active; Conditions that need a
 * running desktop (dbus, gsettings, exec) cannot be checked here and hide the action. */
static void ReadNemoAction(GKeyFile* file, const char* path, const char* folder, GPtrArray* actions) {
    static const char* kGroup = "Nemo Action";
    g_autofree char* name = g_key_file_get_locale_string(file, kGroup, "Name", NULL, NULL);
    g_autofree char* exec = g_key_file_get_string(file, kGroup, "Exec", NULL);
    if (!name || !*name || !exec || !*exec) {
        LogSkippedFile(path, "no [Nemo Action] Name and Exec");
        return;
    }
    /* A missing Active key leaves the action shown; only an explicit false hides it. */
    if (g_key_file_has_key(file, kGroup, "Active", NULL) &&
        !g_key_file_get_boolean(file, kGroup, "Active", NULL))
        return;
    /* Any Conditions key hides the action, whatever its value. */
    if (g_key_file_has_key(file, kGroup, "Conditions", NULL) || IsKeyvaneMenuEntry(name, exec) ||
        !DependenciesInstalled(file, kGroup))
        return;
    /* Nemo puts '_' before mnemonic letters. */
    GString* title = g_string_new(NULL);
    /* A lone '_' is dropped and "__" becomes one '_'. Example: "_Open__Now": the first '_' is
       skipped, "Open" is copied, then "__" appends '_' and steps past the second one. The title
       becomes "Open_Now". */
    for (const char* c = name; *c; ++c)
        if (*c != '_' || c[1] == '_')
            g_string_append_c(title, *c == '_' ? *++c : *c);
    /* The folder is kept so that a "<relative>" program in Exec can be resolved against it when
       the action runs. */
    FileAction* action = FileActionNew(kSourceNemo, title->str, kRunQuotedLine, exec, folder);
    g_string_free(title, TRUE);
    action->extensions = ListOrNull(file, kGroup, "Extensions");
    action->mimeTypes = ListOrNull(file, kGroup, "Mimetypes");
    /* An action must name at least one of the two lists. Without either, it would match every
       item. */
    if (!action->extensions && !action->mimeTypes) {
        LogSkippedFile(path, "neither Extensions nor Mimetypes");
        FileActionFree(action);
        return;
    }
    /* A missing or unrecognised Selection keeps the defaults of one or more items. A leading digit
       fixes the exact count: "3" gives min = max = 3, and atoi stops at the first non-digit. */
    g_autofree char* selection = g_key_file_get_string(file, kGroup, "Selection", NULL);
    if (selection) {
        if (g_ascii_strcasecmp(selection, "s") == 0 || g_ascii_strcasecmp(selection, "single") == 0) {
            action->maxCount = 1;
        } else if (g_ascii_strcasecmp(selection, "m") == 0 ||
                   g_ascii_strcasecmp(selection, "multiple") == 0) {
            action->minCount = 2;
        } else if (g_ascii_strcasecmp(selection, "none") == 0) {
            action->maxCount = 0; /* for the folder's background, which a selection never is */
        } else if (g_ascii_isdigit(selection[0])) {
            action->minCount = action->maxCount = atoi(selection);
        }
    }
    g_ptr_array_add(actions, action);
}

/* [Desktop Entry] Type=Action, Name, Profiles=p;  [X-Action-Profile p] MimeTypes, Exec. The first
 * profile with a command is used. */
static void ReadDesktopAction(GKeyFile* file, const char* path, const char* folder, GPtrArray* actions) {
    (void)folder;
    static const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
    g_autofree char* name = g_key_file_get_locale_string(file, kGroup, "Name", NULL, NULL);
    g_auto(GStrv) profiles = g_key_file_get_string_list(file, kGroup, "Profiles", NULL, NULL);
    if (!name || !*name || !profiles) {
        LogSkippedFile(path, "no Name and Profiles in [Desktop Entry]");
        return;
    }
    /* A missing Enabled key counts as enabled, while Hidden must be true to hide. */
    if (g_key_file_get_boolean(file, kGroup, "Hidden", NULL) ||
        (g_key_file_has_key(file, kGroup, "Enabled", NULL) &&
         !g_key_file_get_boolean(file, kGroup, "Enabled", NULL)))
        return;
    /* Profiles are tried in listed order, and at most one action is made per file. If the chosen
       profile runs the excluded menu entry, the whole file is dropped without trying later
       profiles. An empty Profiles list falls through to the log line. */
    for (char** profile = profiles; *profile; ++profile) {
        g_autofree char* group = g_strconcat("X-Action-Profile ", *profile, NULL);
        g_autofree char* exec = g_key_file_get_string(file, group, "Exec", NULL);
        if (!exec || !*exec)
            continue;
        if (IsKeyvaneMenuEntry(name, exec))
            return;
        FileAction* action = FileActionNew(kSourceDesktopActions, name, kRunDesktopExec, exec, folder);
        /* The type list comes from the profile's group, not from [Desktop Entry]. */
        action->mimeTypes = ListOrNull(file, group, "MimeTypes");
        g_ptr_array_add(actions, action);
        return;
    }
    LogSkippedFile(path, "no profile with an Exec line");
}

/* [Desktop Entry] MimeType, Actions=a;b;  [Desktop Action a] Name, Exec. X-KDE-Submenu groups them. */
static void ReadServiceMenu(GKeyFile* file, const char* path, const char* folder, GPtrArray* actions) {
    /* Each listed id makes its own action. A bad entry is logged and skipped while the rest still
       load. */
    static const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
    g_auto(GStrv) names = g_key_file_get_string_list(file, kGroup, "Actions", NULL, NULL);
    if (!names) {
        LogSkippedFile(path, "no Actions in [Desktop Entry]");
        return;
    }
    g_auto(GStrv) mimeTypes = ListOrNull(file, kGroup, "MimeType");
    g_autofree char* submenu = g_key_file_get_locale_string(file, kGroup, "X-KDE-Submenu", NULL, NULL);
    for (char** id = names; *id; ++id) {
        g_autofree char* group = g_strconcat("Desktop Action ", *id, NULL);
        g_autofree char* name = g_key_file_get_locale_string(file, group, "Name", NULL, NULL);
        g_autofree char* exec = g_key_file_get_string(file, group, "Exec", NULL);
        if (!name || !*name || !exec || !*exec) {
            LogSkippedFile(path, "an action without Name or Exec");
            continue;
        }
        if (IsKeyvaneMenuEntry(name, exec))
            continue;
        FileAction* action = FileActionNew(kSourceKDEServiceMenus, name, kRunDesktopExec, exec, folder);
        /* Every action gets its own copy of the shared type list and submenu, because each action
           frees them. A NULL list stays NULL, and an empty submenu becomes NULL, which means the
           top of the source's menu. */
        action->mimeTypes = g_strdupv(mimeTypes);
        action->submenu = submenu && *submenu ? g_strdup(submenu) : NULL;
        g_ptr_array_add(actions, action);
    }
}

/* g_ptr_array_sort hands over pointers to the elements, hence the double dereference. Names are
   ordered by plain byte comparison. */
static gint CompareNames(gconstpointer a, gconstpointer b) {
    return strcmp(*(char* const*)a, *(char* const*)b);
}

/* Reads every `suffix` file of `relative` under the user's data folder, then the system's; a file name
 * seen in an earlier folder hides the later ones, as the XDG lookup rules say. */
static void ReadKeyFiles(const char* relative, const char* suffix, KeyFileReader reader, GPtrArray* actions,
                         GPtrArray* watched) {
    /* The user's folder comes first, so its files take precedence over the system's. */
    GPtrArray* roots = g_ptr_array_new_with_free_func(g_free);
    g_ptr_array_add(roots, UserDataDir());
    g_auto(GStrv) system = SystemDataDirs();
    for (char** dir = system; *dir; ++dir)
        if (**dir)
            g_ptr_array_add(roots, g_strdup(*dir));
    /* Keyed on the bare file name across all roots, so a user "foo.desktop" hides every system
       "foo.desktop". A name counts as seen even when its file fails to load or is skipped, so a
       broken user file still hides the system one. */
    GHashTable* seen = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    for (guint r = 0; r < roots->len; ++r) {
        g_autofree char* folder = g_build_filename(g_ptr_array_index(roots, r), relative, NULL);
        /* Each folder is recorded before it is opened, including folders that do not exist yet.
           Only files actually read are recorded; hidden duplicates are not. */
        g_ptr_array_add(watched, g_strdup(folder));
        GDir* dir = g_dir_open(folder, 0, NULL);
        if (!dir)
            continue;
        GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
        for (const char* name; (name = g_dir_read_name(dir));)
            if (g_str_has_suffix(name, suffix) && name[0] != '.')
                g_ptr_array_add(names, g_strdup(name));
        g_dir_close(dir);
        /* Sorting gives a stable order within one folder, since g_dir_read_name returns names in
           no set order. */
        g_ptr_array_sort(names, CompareNames);
        for (guint i = 0; i < names->len; ++i) {
            const char* name = g_ptr_array_index(names, i);
            if (g_hash_table_contains(seen, name))
                continue;
            g_hash_table_add(seen, g_strdup(name));
            g_autofree char* path = g_build_filename(folder, name, NULL);
            g_ptr_array_add(watched, g_strdup(path));
            GKeyFile* file = g_key_file_new();
            GError* error = NULL;
            /* The load runs with G_KEY_FILE_NONE, so comments and translations are not kept for
               writing back. Locale strings are still looked up by the readers. */
            if (g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, &error))
                reader(file, path, folder, actions);
            else
                LogSkippedFile(path, error->message);
            g_clear_error(&error);
            g_key_file_free(file);
        }
        g_ptr_array_free(names, TRUE);
    }
    g_hash_table_destroy(seen);
    g_ptr_array_free(roots, TRUE);
}

/* Each public reader picks its folder under every data directory, a file suffix and a reader. The
   three formats differ only in these. */
void ReadNemoActions(GPtrArray* actions, GPtrArray* watched) {
    ReadKeyFiles("nemo/actions", ".nemo_action", ReadNemoAction, actions, watched);
}

void ReadDesktopActions(GPtrArray* actions, GPtrArray* watched) {
    ReadKeyFiles("file-manager/actions", ".desktop", ReadDesktopAction, actions, watched);
}

void ReadKDEServiceMenus(GPtrArray* actions, GPtrArray* watched) {
    ReadKeyFiles("kio/servicemenus", ".desktop", ReadServiceMenu, actions, watched);
}
