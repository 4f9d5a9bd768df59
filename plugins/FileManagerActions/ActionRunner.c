/* ActionRunner.c - starting an action the way its file manager would: an argument vector, never a
 * shell; a line that the format defines as shell-quoted is split as a shell would split it. The child
 * is not waited for, so the agent never blocks on it. */
#include "Actions.h"

#include <gio/gio.h>
#include <string.h>

typedef enum { kAsPath, kAsURI, kAsName, kAsFolder } ItemForm;

static char* FormOf(const SelectedItem* item, ItemForm form) {
    switch (form) {
    case kAsURI:
        return g_filename_to_uri(item->path, NULL, NULL);
    case kAsName:
        return g_path_get_basename(item->path);
    case kAsFolder:
        return g_path_get_dirname(item->path);
    case kAsPath:
    default:
        return g_strdup(item->path);
    }
}

/* A value written into a shell line so that splitting the line gives it back unchanged, wherever the
 * token stood: bare, inside '...' or inside "..." (lines such as `tool "%U"` exist in the wild). */
static void AppendShellValue(GString* line, const char* value, char openQuote) {
    if (openQuote == '"') {
        for (const char* c = value; *c; ++c) {
            if (strchr("\\\"$`", *c))
                g_string_append_c(line, '\\');
            g_string_append_c(line, *c);
        }
        return;
    }
    g_autofree char* quoted = g_shell_quote(value);
    if (openQuote == '\'')
        g_string_append_c(line, '\''); /* close the quotes around the quoted value, then reopen them */
    g_string_append(line, quoted);
    if (openQuote == '\'')
        g_string_append_c(line, '\'');
}

/* The values of one item (`all` FALSE) or of every item, space-separated. */
static void AppendQuoted(GString* line, const GPtrArray* items, ItemForm form, gboolean all, char openQuote) {
    for (guint i = 0; i < (all ? items->len : MIN(items->len, 1u)); ++i) {
        g_autofree char* value = FormOf(g_ptr_array_index(items, i), form);
        if (i > 0)
            g_string_append_c(line, ' ');
        AppendShellValue(line, value, openQuote);
    }
}

/* Thunar's %f %F %u %U %d %D %n %N and Nemo's %F %U %P %f %p %%: tokens become quoted values. */
static char* ExpandQuotedLine(const FileAction* action, const GPtrArray* items) {
    GString* line = g_string_new(NULL);
    const char* command = action->command;
    gboolean nemo = action->source == kSourceNemo;
    /* Nemo's <program> is a path relative to the action's own folder. */
    if (nemo && command[0] == '<') {
        const char* close = strchr(command, '>');
        if (close) {
            g_autofree char* relative = g_strndup(command + 1, (gsize)(close - command - 1));
            g_autofree char* program = g_path_is_absolute(relative)
                                           ? g_strdup(relative)
                                           : g_build_filename(action->actionDir, relative, NULL);
            g_autofree char* quoted = g_shell_quote(program);
            g_string_append(line, quoted);
            command = close + 1;
        }
    }
    char quote = 0; /* the quotes open at this point of the line */
    for (const char* c = command; *c; ++c) {
        if (*c != '%' || !c[1]) {
            if (*c == '\\' && quote != '\'' && c[1]) {
                g_string_append_c(line, *c++);
            } else if ((*c == '\'' || *c == '"') && (!quote || quote == *c)) {
                quote = quote ? 0 : *c;
            }
            g_string_append_c(line, *c);
            continue;
        }
        char code = *++c;
        switch (code) {
        case 'f':
            AppendQuoted(line, items, nemo ? kAsName : kAsPath, FALSE, quote);
            break;
        case 'F':
            AppendQuoted(line, items, kAsPath, TRUE, quote);
            break;
        case 'u':
            AppendQuoted(line, items, kAsURI, FALSE, quote);
            break;
        case 'U':
            AppendQuoted(line, items, kAsURI, TRUE, quote);
            break;
        case 'd':
            AppendQuoted(line, items, kAsFolder, FALSE, quote);
            break;
        case 'D':
            AppendQuoted(line, items, kAsFolder, TRUE, quote);
            break;
        case 'P':
            AppendQuoted(line, items, kAsFolder, FALSE, quote);
            break;
        case 'p': {
            g_autofree char* folder = FormOf(g_ptr_array_index(items, 0), kAsFolder);
            g_autofree char* name = g_path_get_basename(folder);
            AppendShellValue(line, name, quote);
            break;
        }
        case 'n':
            AppendQuoted(line, items, kAsName, FALSE, quote);
            break;
        case 'N':
            AppendQuoted(line, items, kAsName, TRUE, quote);
            break;
        case '%':
            g_string_append_c(line, '%');
            break;
        default: /* a code this format has but we cannot fill: dropped, as the file managers do */
            break;
        }
    }
    return g_string_free(line, FALSE);
}

static void AppendItems(GPtrArray* argv, const GPtrArray* items, ItemForm form, gboolean all) {
    for (guint i = 0; i < (all ? items->len : MIN(items->len, 1u)); ++i)
        g_ptr_array_add(argv, FormOf(g_ptr_array_index(items, i), form));
}

/* Desktop-entry Exec: split into arguments first; a field code standing alone may become several
 * arguments (%F %U) or none; inside an argument it becomes the first item's value. */
static char** ExpandDesktopExec(const FileAction* action, const GPtrArray* items, GError** error) {
    g_auto(GStrv) words = NULL;
    if (!g_shell_parse_argv(action->command, NULL, &words, error))
        return NULL;
    GPtrArray* argv = g_ptr_array_new();
    for (char** word = words; *word; ++word) {
        const char* w = *word;
        if (strlen(w) == 2 && w[0] == '%' && strchr("fFuUick", w[1])) {
            if (w[1] == 'f' || w[1] == 'F')
                AppendItems(argv, items, kAsPath, w[1] == 'F');
            else if (w[1] == 'u' || w[1] == 'U')
                AppendItems(argv, items, kAsURI, w[1] == 'U');
            continue; /* %i %c %k: no icon, name or entry file to hand over */
        }
        GString* value = g_string_new(NULL);
        for (const char* c = w; *c; ++c) {
            if (*c != '%' || !c[1]) {
                g_string_append_c(value, *c);
                continue;
            }
            char code = *++c;
            if (code == '%') {
                g_string_append_c(value, '%');
            } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                g_autofree char* first =
                    FormOf(g_ptr_array_index(items, 0), (code == 'u' || code == 'U') ? kAsURI : kAsPath);
                g_string_append(value, first);
            }
        }
        g_ptr_array_add(argv, g_string_free(value, FALSE));
    }
    g_ptr_array_add(argv, NULL);
    return (char**)g_ptr_array_free(argv, FALSE);
}

/* Nautilus runs a script in the selection's folder with the names as arguments (full paths when the
 * items lie in different folders) and the selection in NAUTILUS_SCRIPT_* variables. */
static gboolean RunScript(const FileAction* action, const GPtrArray* items, GError** error) {
    const SelectedItem* first = g_ptr_array_index(items, 0);
    g_autofree char* folder = g_path_get_dirname(first->path);
    gboolean sameFolder = TRUE;
    for (guint i = 1; i < items->len; ++i) {
        g_autofree char* other = g_path_get_dirname(((SelectedItem*)g_ptr_array_index(items, i))->path);
        sameFolder = sameFolder && strcmp(other, folder) == 0;
    }
    GPtrArray* argv = g_ptr_array_new_with_free_func(g_free);
    g_ptr_array_add(argv, g_strdup(action->command));
    AppendItems(argv, items, sameFolder ? kAsName : kAsPath, TRUE);
    g_ptr_array_add(argv, NULL);

    GString* paths = g_string_new(NULL);
    GString* uris = g_string_new(NULL);
    for (guint i = 0; i < items->len; ++i) {
        const SelectedItem* item = g_ptr_array_index(items, i);
        g_autofree char* uri = FormOf(item, kAsURI);
        g_string_append_printf(paths, "%s\n", item->path);
        g_string_append_printf(uris, "%s\n", uri);
    }
    g_autofree char* folderURI = g_filename_to_uri(folder, NULL, NULL);
    g_auto(GStrv) environment = g_get_environ();
    environment = g_environ_setenv(environment, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", paths->str, TRUE);
    environment = g_environ_setenv(environment, "NAUTILUS_SCRIPT_SELECTED_URIS", uris->str, TRUE);
    environment =
        g_environ_setenv(environment, "NAUTILUS_SCRIPT_CURRENT_URI", folderURI ? folderURI : "", TRUE);
    g_string_free(paths, TRUE);
    g_string_free(uris, TRUE);

    gboolean started =
        g_spawn_async(folder, (char**)argv->pdata, environment, G_SPAWN_DEFAULT, NULL, NULL, NULL, error);
    g_ptr_array_free(argv, TRUE);
    return started;
}

gboolean FileActionRun(const FileAction* action, const GPtrArray* items, GError** error) {
    if (items->len == 0) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "nothing is selected");
        return FALSE;
    }
    if (action->style == kRunScript)
        return RunScript(action, items, error);

    g_auto(GStrv) argv = NULL;
    if (action->style == kRunQuotedLine) {
        g_autofree char* line = ExpandQuotedLine(action, items);
        if (!g_shell_parse_argv(line, NULL, &argv, error))
            return FALSE;
    } else {
        argv = ExpandDesktopExec(action, items, error);
        if (!argv)
            return FALSE;
        if (!argv[0]) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "the command is empty");
            return FALSE;
        }
    }
    /* The file managers start actions in the folder of the (first) selected item. */
    g_autofree char* folder = g_path_get_dirname(((SelectedItem*)g_ptr_array_index(items, 0))->path);
    return g_spawn_async(folder, argv, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, error);
}
