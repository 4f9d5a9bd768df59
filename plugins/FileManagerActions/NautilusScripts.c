/* NautilusScripts.c - the executables under ${XDG_DATA_HOME}/nautilus/scripts/; folders become
 * submenus, in name order like Nautilus shows them. */
#include "Actions.h"

#include <string.h>
#include <unistd.h>

/* Elements of the names array are char pointers, so each argument points at a pointer;
   g_utf8_collate orders them by the user's locale rather than by byte value. */
static gint CompareNames(gconstpointer a, gconstpointer b) {
    return g_utf8_collate(*(char* const*)a, *(char* const*)b);
}

/* Adds one action for each executable file under folder and recurses into subfolders; the top call
   passes a NULL submenu and depth 0. */
static void ReadFolder(const char* folder, const char* submenu, int depth, GPtrArray* actions,
                       GPtrArray* watched) {
    GDir* dir = g_dir_open(folder, 0, NULL);
    /* The folder is added to watched before the open result or the depth limit is checked, so even
       a folder that cannot be read, or one too deep to be read, is still listed. */
    g_ptr_array_add(watched, g_strdup(folder));
    /* Depth starts at 0, so folders down to depth 8 are read; a folder at depth 9 is only watched. */
    if (!dir || depth > 8)
        goto done;
    /* Names are gathered and sorted before any are used because g_dir_read_name returns them in no
       particular order; names starting with a dot are skipped. */
    GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
    for (const char* name; (name = g_dir_read_name(dir));)
        if (name[0] != '.')
            g_ptr_array_add(names, g_strdup(name));
    g_ptr_array_sort(names, CompareNames);
    for (guint i = 0; i < names->len; ++i) {
        const char* name = g_ptr_array_index(names, i);
        g_autofree char* path = g_build_filename(folder, name, NULL);
        if (g_file_test(path, G_FILE_TEST_IS_DIR)) {
            /* A nested folder's submenu is the "/"-joined chain of folder names, so
               scripts/Images/Resize gives "Images/Resize" and a folder directly under scripts
               gives just its own name. */
            g_autofree char* inner = submenu ? g_strconcat(submenu, "/", name, NULL) : g_strdup(name);
            ReadFolder(path, inner, depth + 1, actions, watched);
        } else if (g_file_test(path, G_FILE_TEST_IS_REGULAR) && access(path, X_OK) == 0 &&
                   !IsKeyvaneMenuEntry(name, NULL)) {
            /* Only regular files that this process may execute become actions; g_file_test follows
               symlinks, so a link to a script counts too. */
            FileAction* action = FileActionNew(kSourceNautilus, name, kRunScript, path, folder);
            action->submenu = g_strdup(submenu);
            g_ptr_array_add(actions, action);
        }
    }
    g_ptr_array_free(names, TRUE);
done:
    if (dir)
        g_dir_close(dir);
}

void ReadNautilusScripts(GPtrArray* actions, GPtrArray* watched) {
    g_autofree char* data = UserDataDir();
    g_autofree char* scripts = g_build_filename(data, "nautilus", "scripts", NULL);
    ReadFolder(scripts, NULL, 0, actions, watched);
}
