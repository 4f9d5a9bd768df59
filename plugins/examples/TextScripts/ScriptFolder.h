/* ScriptFolder.h - the text scripts folder as a menu tree: executables become commands, folders
 * become submenus, and a script's name says where its output goes. */
#ifndef TEXT_SCRIPTS_SCRIPT_FOLDER_H
#define TEXT_SCRIPTS_SCRIPT_FOLDER_H

#include <Carbon/Carbon.h>

#include <stddef.h>

typedef enum ScriptOutput {
    kScriptOutputNowhere,   /* no suffix: what the script writes is dropped */
    kScriptOutputClipboard, /* "Name.clipboard" */
    kScriptOutputWindow     /* "Name.show" */
} ScriptOutput;

typedef struct ScriptNode {
    char* title; /* the name without its output suffix */
    char* path;  /* the executable; NULL for a folder */
    ScriptOutput output;
    SInt32 commandID; /* 1, 2, ... in menu order; 0 for a folder */
    struct ScriptNode* children;
    size_t childCount;
} ScriptNode;

/* ${XDG_DATA_HOME:-~/.local/share}/keyvane/text-scripts, which the caller frees; NULL without a home. */
char* CopyScriptFolderPath(void);

/* The scripts under `folder`, sorted by name; folders without scripts, hidden files ("."), backups
 * ("~") and files that are not executable are left out. NULL when the folder holds no script. */
ScriptNode* ScanScriptFolder(const char* folder);

/* The script with this command ID, or NULL. */
const ScriptNode* FindScript(const ScriptNode* root, SInt32 commandID);

void FreeScriptTree(ScriptNode* root);

/* The output kind and the title length for a file name: "Sort Lines.clipboard" gives the clipboard
 * and 10. */
ScriptOutput ScriptOutputForName(const char* name, size_t* titleLength);

#endif
