/* Actions.c - the action model: conditions checked against the selection, and the XDG folders. */
#include "Actions.h"

#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* Copies every string, so the caller keeps its own. The lists stay NULL (any name, type or
   extension) and appearance stays 0 (no condition). The counts default to 1 and -1: at least one
   item and no upper limit. */
FileAction* FileActionNew(ActionSource source, const char* title, RunStyle style, const char* command,
                          const char* actionDir) {
    FileAction* action = g_new0(FileAction, 1);
    action->source = source;
    action->title = g_strdup(title);
    action->style = style;
    action->command = g_strdup(command);
    action->actionDir = g_strdup(actionDir);
    action->minCount = 1;
    action->maxCount = -1;
    return action;
}

/* Takes a gpointer so it can serve as a GPtrArray free function. Fields a reader never set are
   still NULL, which g_free and g_strfreev accept. */
void FileActionFree(gpointer pointer) {
    FileAction* action = pointer;
    g_free(action->title);
    g_free(action->submenu);
    g_free(action->command);
    g_free(action->actionDir);
    g_strfreev(action->patterns);
    g_strfreev(action->mimeTypes);
    g_strfreev(action->extensions);
    g_free(action);
}

SelectedItem* SelectedItemNew(const char* path) {
    SelectedItem* item = g_new0(SelectedItem, 1);
    item->path = g_strdup(path);
    /* g_file_test follows symbolic links, so a link to a folder counts as a folder. */
    item->isDirectory = g_file_test(path, G_FILE_TEST_IS_DIR);
    if (item->isDirectory) {
        item->contentType = g_strdup("inode/directory");
    } else {
        GFile* file = g_file_new_for_path(path);
        /* The query fails or gives no type when the file cannot be read. In that case the type is
           guessed from the name alone, with no data passed, so every item still gets a content
           type. */
        GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                            G_FILE_QUERY_INFO_NONE, NULL, NULL);
        if (info && g_file_info_get_content_type(info))
            item->contentType = g_strdup(g_file_info_get_content_type(info));
        else
            item->contentType = g_content_type_guess(path, NULL, 0, NULL);
        g_clear_object(&info);
        g_object_unref(file);
    }
    return item;
}

void SelectedItemFree(gpointer pointer) {
    SelectedItem* item = pointer;
    g_free(item->path);
    g_free(item->contentType);
    g_free(item);
}

/* Matches the base name as given, then both name and pattern lowercased. So "*.JPG" accepts
   "photo.jpg" through the second test. */
static gboolean NameMatchesPatterns(char* const* patterns, const char* path) {
    if (!patterns)
        return TRUE;
    g_autofree char* name = g_path_get_basename(path);
    g_autofree char* folded = g_utf8_strdown(name, -1);
    for (char* const* pattern = patterns; *pattern; ++pattern) {
        g_autofree char* foldedPattern = g_utf8_strdown(*pattern, -1);
        if (g_pattern_match_simple(*pattern, name) || g_pattern_match_simple(foldedPattern, folded))
            return TRUE;
    }
    return FALSE;
}

static gboolean TypeMatches(const char* pattern, const SelectedItem* item) {
    if (strcmp(pattern, "*") == 0 || strcmp(pattern, "all/all") == 0 || strcmp(pattern, "*/*") == 0)
        return TRUE;
    if (strcmp(pattern, "all/allfiles") == 0)
        return !item->isDirectory;
    size_t length = strlen(pattern);
    if (length > 2 && strcmp(pattern + length - 2, "/*") == 0)
        return strncmp(item->contentType, pattern, length - 1) == 0;
    return g_content_type_equals(item->contentType, pattern) ||
           g_content_type_is_a(item->contentType, pattern);
}

/* Any positive entry matches and no negated ("!type") one does. */
static gboolean TypeMatchesList(char* const* mimeTypes, const SelectedItem* item) {
    if (!mimeTypes)
        return TRUE;
    gboolean anyPositive = FALSE, matched = FALSE;
    for (char* const* entry = mimeTypes; *entry; ++entry) {
        if ((*entry)[0] == '!') {
            if (TypeMatches(*entry + 1, item))
                return FALSE;
        } else {
            anyPositive = TRUE;
            matched = matched || TypeMatches(*entry, item);
        }
    }
    return matched || !anyPositive;
}

/* Returns exactly one bit per item, and the tests run in order. A folder is always
   kShowForDirectories whatever its type. Text also covers types outside "text/" that derive from
   text/plain. */
static guint AppearanceOf(const SelectedItem* item) {
    if (item->isDirectory)
        return kShowForDirectories;
    const char* type = item->contentType;
    if (g_str_has_prefix(type, "audio/"))
        return kShowForAudio;
    if (g_str_has_prefix(type, "image/"))
        return kShowForImages;
    if (g_str_has_prefix(type, "video/"))
        return kShowForVideo;
    if (g_content_type_is_a(type, "text/plain") || g_str_has_prefix(type, "text/"))
        return kShowForText;
    return kShowForOther;
}

/* A dot in first place, as in ".bashrc", is treated as no extension. So ".bashrc" matches "none"
   but not "bashrc". Only the text after the last dot counts: "a.tar.gz" matches "gz" and not
   "tar.gz". Folders match only "any" and "dir". */
static gboolean ExtensionMatches(char* const* extensions, const SelectedItem* item) {
    if (!extensions)
        return TRUE;
    g_autofree char* name = g_path_get_basename(item->path);
    const char* dot = strrchr(name, '.');
    for (char* const* entry = extensions; *entry; ++entry) {
        const char* extension = *entry;
        if (g_ascii_strcasecmp(extension, "any") == 0)
            return TRUE;
        if (g_ascii_strcasecmp(extension, "dir") == 0 && item->isDirectory)
            return TRUE;
        if (g_ascii_strcasecmp(extension, "nodirs") == 0 && !item->isDirectory)
            return TRUE;
        if (g_ascii_strcasecmp(extension, "none") == 0 && !item->isDirectory && (!dot || dot == name))
            return TRUE;
        if (!item->isDirectory && dot && dot != name && g_ascii_strcasecmp(dot + 1, extension) == 0)
            return TRUE;
    }
    return FALSE;
}

/* Every item must pass every condition, so one unmatched item hides the action. The count check
   comes first. Example: with maxCount 1, a two-item selection is rejected before any item is
   looked at. */
gboolean FileActionApplies(const FileAction* action, const GPtrArray* items) {
    int count = (int)items->len;
    if (count < action->minCount || (action->maxCount >= 0 && count > action->maxCount))
        return FALSE;
    for (guint i = 0; i < items->len; ++i) {
        const SelectedItem* item = g_ptr_array_index(items, i);
        if (!NameMatchesPatterns(action->patterns, item->path) || !TypeMatchesList(action->mimeTypes, item) ||
            !ExtensionMatches(action->extensions, item))
            return FALSE;
        if (action->appearance && !(action->appearance & AppearanceOf(item)))
            return FALSE;
    }
    return TRUE;
}

/* A relative or unset value is ignored and the folder under home is used. HOME is read fresh on
   each call, and g_get_home_dir is only the fallback when HOME is unset. */
static char* DirFromEnvironment(const char* variable, const char* underHome) {
    const char* value = g_getenv(variable);
    if (value && g_path_is_absolute(value))
        return g_strdup(value);
    const char* home = g_getenv("HOME");
    return g_build_filename(home ? home : g_get_home_dir(), underHome, NULL);
}

char* UserDataDir(void) {
    return DirFromEnvironment("XDG_DATA_HOME", ".local/share");
}

char* UserConfigDir(void) {
    return DirFromEnvironment("XDG_CONFIG_HOME", ".config");
}

char** SystemDataDirs(void) {
    const char* value = g_getenv("XDG_DATA_DIRS");
    /* An empty value falls back to the default list. Splitting "a::b" yields an empty entry, which
       ReadKeyFiles skips. */
    return g_strsplit(value && *value ? value : "/usr/local/share:/usr/share", ":", -1);
}

gboolean IsKeyvaneMenuEntry(const char* title, const char* command) {
    /* The title must match exactly, but the command only has to contain the name. So a wrapper
       script whose path contains it is excluded too. */
    return (title && strcmp(title, "Keyvane Menu") == 0) || (command && strstr(command, "keyvane-menu"));
}

void LogSkippedFile(const char* path, const char* reason) {
    fprintf(stderr, "File Manager Actions: skipped %s: %s\n", path, reason);
}
