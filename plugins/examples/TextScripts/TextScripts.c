/* TextScripts.c - a contextual-menu plug-in that offers the user's own programs as text commands:
 * every executable in ${XDG_DATA_HOME:-~/.local/share}/keyvane/text-scripts (folders as submenus)
 * gets the selected text on its standard input; its output goes to the clipboard ("Name.clipboard"),
 * to a small window ("Name.show") or nowhere (any other name). A failing script makes
 * HandleSelection return an error, which the host shows.
 *
 * The script runs while HandleSelection waits, bounded by kScriptTimeLimitMs: the host learns the
 * result from the return value, and a script that hangs is killed rather than holding up the host. */
#define _GNU_SOURCE
#include <Carbon/Carbon.h>

#include "ExternalPrograms.h"
#include "MenuRecords.h"
#include "PluginCOM.h"
#include "ScriptFolder.h"
#include "ScriptRunner.h"
#include "ScriptSeeding.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kScriptTimeLimitMs = 5000 };

/* What HandleSelection returns for a script that failed, timed out or could not start. */
enum { kTextScriptFailedErr = -10000 /* errAEEventFailed */ };

/* The tree of the last ExamineContext: the command IDs handed out refer to it, even if the folder
 * changed while the menu was open. */
static ScriptNode* sLastMenu = NULL;

/* The context's text as UTF-8 (caller frees), or NULL when it holds none. */
static char* CopyContextUTF8(const AEDesc* context, size_t* length) {
    if (!context || !context->dataHandle || context->descriptorType == typeAEList ||
        context->descriptorType == typeNull)
        return NULL;
    AEDesc utf8 = {typeNull, NULL};
    if (AECoerceDesc(context, typeUTF8Text, &utf8) != noErr)
        return NULL;
    Size size = AEGetDescDataSize(&utf8);
    char* text = malloc(size > 0 ? (size_t)size + 1 : 1);
    if (text && AEGetDescData(&utf8, text, size) == noErr) {
        size_t start = size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0; /* no byte order mark */
        *length = (size_t)size - start;
        memmove(text, text + start, *length);
        text[*length] = '\0';
    } else {
        free(text);
        text = NULL;
    }
    AEDisposeDesc(&utf8);
    return text;
}

static OSStatus AddNodes(AEDescList* menu, const ScriptNode* folder) {
    OSStatus status = noErr;
    for (size_t i = 0; status == noErr && i < folder->childCount; ++i) {
        const ScriptNode* child = &folder->children[i];
        if (child->path) {
            status = AddMenuCommand(menu, child->title, child->commandID, 0, kMenuNoModifiers);
            continue;
        }
        AEDescList submenu;
        status = AECreateList(NULL, 0, false, &submenu);
        if (status != noErr)
            break;
        status = AddNodes(&submenu, child);
        if (status == noErr)
            status = AddSubmenu(menu, child->title, &submenu);
        AEDisposeDesc(&submenu);
    }
    return status;
}

static void ShowOutput(const char* title, const char* output, size_t length) {
    char path[4096];
    if (FindProgram("zenity", path, sizeof path)) {
        char* argv[] = {"zenity",      "--text-info",  "--title", (char*)title,
                        "--width=480", "--height=320", NULL};
        if (RunProgram(path, argv, NULL, output, length))
            return;
    }
    ShowMessage(title, length > 0 ? output : "(no output)");
}

static void DeliverOutput(const ScriptNode* script, const char* text, size_t textLength, char* output,
                          size_t length) {
    if (script->output == kScriptOutputClipboard) {
        /* Line tools end their output with a newline the selection did not have; pasting it back
         * should not add a line. */
        bool textEndsLine = textLength > 0 && text[textLength - 1] == '\n';
        if (!textEndsLine && length > 0 && output[length - 1] == '\n')
            output[--length] = '\0';
        if (!CopyTextToClipboard(output, length))
            ShowMessage(script->title, "No clipboard tool was found. Install xclip, xsel or wl-clipboard.");
    } else if (script->output == kScriptOutputWindow) {
        ShowOutput(script->title, output, length);
    }
}

static OSStatus TextScriptsExamineContext(void* thisInstance, const AEDesc* inContext,
                                          AEDescList* outCommandPairs) {
    (void)thisInstance;
    size_t length = 0;
    char* text = CopyContextUTF8(inContext, &length);
    free(text);
    if (!text || length == 0)
        return noErr;

    char* folder = CopyScriptFolderPath();
    SeedExampleScripts(folder);
    FreeScriptTree(sLastMenu);
    sLastMenu = ScanScriptFolder(folder);
    free(folder);
    return sLastMenu ? AddNodes(outCommandPairs, sLastMenu) : noErr;
}

static OSStatus TextScriptsHandleSelection(void* thisInstance, AEDesc* inContext, SInt32 inCommandID) {
    (void)thisInstance;
    const ScriptNode* script = FindScript(sLastMenu, inCommandID);
    if (!script)
        return paramErr;
    size_t length = 0;
    char* text = CopyContextUTF8(inContext, &length);
    if (!text)
        return paramErr;
    ScriptRun run = RunScript(script->path, text, length, kScriptTimeLimitMs);
    OSStatus status = noErr;
    if (run.result == kScriptSucceeded && run.output) {
        DeliverOutput(script, text, length, run.output, run.outputLength);
    } else {
        if (run.result == kScriptTimedOut)
            fprintf(stderr, "Text Scripts: \"%s\" still ran after %d s and was stopped\n", script->path,
                    kScriptTimeLimitMs / 1000);
        else if (run.result == kScriptFailed)
            fprintf(stderr, "Text Scripts: \"%s\" failed with status %d\n", script->path, run.exitStatus);
        else
            fprintf(stderr, "Text Scripts: \"%s\" could not be started\n", script->path);
        status = kTextScriptFailedErr;
    }
    free(run.output);
    free(text);
    return status;
}

static void TextScriptsPostMenuCleanup(void* thisInstance) {
    (void)thisInstance;
    /* The tree stays: a command may still be handled after the menu closed. */
}

static ContextualMenuInterfaceStruct sTextScriptsFunctions = {
    NULL, /* reserved */
    CMPluginQueryInterface,
    CMPluginAddRef,
    CMPluginRelease,
    TextScriptsExamineContext,
    TextScriptsHandleSelection,
    TextScriptsPostMenuCleanup,
};

#define kTextScriptsFactoryID                                                                                \
    (CFUUIDGetConstantUUIDWithBytes(NULL, 0x3C, 0x8D, 0x5E, 0x71, 0x0B, 0x2A, 0x4E, 0x96, 0xA4, 0x1F, 0x6D,  \
                                    0x92, 0xC7, 0x58, 0x3B, 0xE4))

void* TextScriptsFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
void* TextScriptsFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    (void)allocator;
    if (!CFEqual(typeID, kContextualMenuTypeID))
        return NULL;
    return CMPluginCreateInstance(&sTextScriptsFunctions, kTextScriptsFactoryID);
}
