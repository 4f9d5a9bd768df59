/* ThunarActions.c - Thunar's custom actions in ${XDG_CONFIG_HOME}/Thunar/uca.xml, read with GLib's
 * markup parser: name, submenu, command, patterns and the appearance conditions. */
#include "Actions.h"

#include <string.h>

/* Parser state carried between the callbacks; the string fields hold the current action's values
   and are freed by ResetAction. */
typedef struct ParseState {
    GPtrArray* actions;
    /* Character data of the element being read, emptied at every start tag so that at an end tag
       it holds only that leaf element's text. */
    GString* text;
    gboolean inAction;
    char* name;
    char* submenu;
    char* command;
    char* uniqueID;
    char* patterns;
    /* OR of the kShowFor flags whose elements appeared inside the current action. */
    guint appearance;
} ParseState;

static void ResetAction(ParseState* state) {
    g_clear_pointer(&state->name, g_free);
    g_clear_pointer(&state->submenu, g_free);
    g_clear_pointer(&state->command, g_free);
    g_clear_pointer(&state->uniqueID, g_free);
    g_clear_pointer(&state->patterns, g_free);
    state->appearance = 0;
}

static void StartElement(GMarkupParseContext* context, const char* element, const char** attributeNames,
                         const char** attributeValues, gpointer data, GError** error) {
    (void)context, (void)attributeNames, (void)attributeValues, (void)error;
    ParseState* state = data;
    /* A new action clears anything left from the previous one, so a value is never carried from
       one action into the next. */
    if (strcmp(element, "action") == 0) {
        ResetAction(state);
        state->inAction = TRUE;
    }
    g_string_truncate(state->text, 0);
}

static guint AppearanceFlag(const char* element) {
    static const struct {
        const char* element;
        guint flag;
    } kFlags[] = {{"directories", kShowForDirectories}, {"audio-files", kShowForAudio},
                  {"image-files", kShowForImages},      {"text-files", kShowForText},
                  {"video-files", kShowForVideo},       {"other-files", kShowForOther}};
    for (size_t i = 0; i < G_N_ELEMENTS(kFlags); ++i)
        if (strcmp(element, kFlags[i].element) == 0)
            return kFlags[i].flag;
    return 0;
}

static void EndElement(GMarkupParseContext* context, const char* element, gpointer data, GError** error) {
    (void)context, (void)error;
    ParseState* state = data;
    /* Elements outside an action element, and the file's root, are ignored. */
    if (!state->inAction)
        return;
    char** field = strcmp(element, "name") == 0        ? &state->name
                   : strcmp(element, "submenu") == 0   ? &state->submenu
                   : strcmp(element, "command") == 0   ? &state->command
                   : strcmp(element, "unique-id") == 0 ? &state->uniqueID
                   : strcmp(element, "patterns") == 0  ? &state->patterns
                                                       : NULL;
    /* A repeated element replaces the earlier value; the text is trimmed, so "  Open  " becomes
       "Open". */
    if (field) {
        g_free(*field);
        *field = g_strstrip(g_strdup(state->text->str));
    }
    /* Elements that are not appearance conditions give 0 here and leave the flags unchanged. */
    state->appearance |= AppearanceFlag(element);
    if (strcmp(element, "action") != 0)
        return;
    state->inAction = FALSE;
    /* An action is kept only when it has a non-empty name and command and is neither the keyvane
       menu's own entry nor the action whose unique-id marks that menu. */
    if (state->name && *state->name && state->command && *state->command &&
        !IsKeyvaneMenuEntry(state->name, state->command) &&
        g_strcmp0(state->uniqueID, "org.keyvane.keyvane-menu") != 0) {
        FileAction* action = FileActionNew(kSourceThunar, state->name, kRunQuotedLine, state->command, NULL);
        action->submenu = state->submenu && *state->submenu ? g_strdup(state->submenu) : NULL;
        /* Empty patterns or a lone "*" leave patterns unset; otherwise "*.jpg;*.png" becomes
           {"*.jpg", "*.png"}. */
        if (state->patterns && *state->patterns && strcmp(state->patterns, "*") != 0)
            action->patterns = g_strsplit(state->patterns, ";", -1);
        action->appearance = state->appearance ? state->appearance : (guint)-1;
        /* Thunar shows an action with no appearance condition for nothing. */
        if (!state->appearance)
            action->maxCount = 0;
        g_ptr_array_add(state->actions, action);
    }
    /* Clears the fields after an action ends, whether or not it was kept. */
    ResetAction(state);
}

static void Text(GMarkupParseContext* context, const char* text, gsize length, gpointer data,
                 GError** error) {
    (void)context, (void)error;
    g_string_append_len(((ParseState*)data)->text, text, (gssize)length);
}

/* Appends the actions of uca.xml to actions and its path to watched; the path is recorded first so
   that a missing file is watched too. */
void ReadThunarActions(GPtrArray* actions, GPtrArray* watched) {
    g_autofree char* config = UserConfigDir();
    g_autofree char* path = g_build_filename(config, "Thunar", "uca.xml", NULL);
    g_ptr_array_add(watched, g_strdup(path));
    g_autofree char* contents = NULL;
    gsize length = 0;
    if (!g_file_get_contents(path, &contents, &length, NULL))
        return;

    static const GMarkupParser kParser = {StartElement, EndElement, Text, NULL, NULL};
    /* Actions are collected in this temporary array so that a parse error discards all of them
       rather than adding only those read before the error. */
    GPtrArray* parsed = g_ptr_array_new_with_free_func(FileActionFree);
    ParseState state = {.actions = parsed, .text = g_string_new(NULL)};
    GMarkupParseContext* context = g_markup_parse_context_new(&kParser, 0, &state, NULL);
    GError* error = NULL;
    if (g_markup_parse_context_parse(context, contents, (gssize)length, &error) &&
        g_markup_parse_context_end_parse(context, &error)) {
        /* Only a whole file counts: a half-read one could show actions with missing conditions. */
        for (guint i = 0; i < parsed->len; ++i)
            g_ptr_array_add(actions, g_steal_pointer(&parsed->pdata[i]));
        /* The moved entries were set to NULL by g_steal_pointer; removing the free function keeps
           the final g_ptr_array_free from passing them to FileActionFree. */
        g_ptr_array_set_free_func(parsed, NULL);
    } else {
        LogSkippedFile(path, error ? error->message : "unreadable");
    }
    g_clear_error(&error);
    g_markup_parse_context_free(context);
    /* Frees the fields of an action left half-read when parsing stopped inside it. */
    ResetAction(&state);
    g_string_free(state.text, TRUE);
    g_ptr_array_free(parsed, TRUE);
}
