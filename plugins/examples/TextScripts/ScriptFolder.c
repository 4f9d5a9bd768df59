/* ScriptFolder.c - reading the text scripts folder into a menu tree. */
#define _GNU_SOURCE
#include "ScriptFolder.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Bounds that keep building a menu quick whatever the folder holds (a link loop, a huge tree). */
enum { kMaximumDepth = 8, kMaximumScripts = 500 };

/* Suffixes are tried in table order and must match the end of the name exactly, case included. A
   name that matches none goes nowhere. */
static const struct {
    const char* suffix;
    ScriptOutput output;
} kOutputSuffixes[] = {{".clipboard", kScriptOutputClipboard}, {".show", kScriptOutputWindow}};

/* A suffix counts only when something comes before it, so a bare ".show" keeps its whole length
   and kScriptOutputNowhere. For "Notes.show", the length is 10 and the suffix is 5, so the title
   length is 5 and the output is the window. */
ScriptOutput ScriptOutputForName(const char* name, size_t* titleLength) {
    size_t length = strlen(name);
    for (size_t i = 0; i < sizeof kOutputSuffixes / sizeof kOutputSuffixes[0]; ++i) {
        size_t suffixLength = strlen(kOutputSuffixes[i].suffix);
        if (length > suffixLength && strcmp(name + length - suffixLength, kOutputSuffixes[i].suffix) == 0) {
            *titleLength = length - suffixLength;
            return kOutputSuffixes[i].output;
        }
    }
    *titleLength = length;
    return kScriptOutputNowhere;
}

/* XDG_DATA_HOME wins only when it is absolute. Otherwise a non-empty HOME gives the fallback, and
   with neither the result is NULL, which ScanScriptFolder and SeedExampleScripts both accept. */
char* CopyScriptFolderPath(void) {
    const char* dataHome = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    char* path = NULL;
    int written;
    if (dataHome && dataHome[0] == '/') /* a relative value is invalid and ignored */
        written = asprintf(&path, "%s/keyvane/text-scripts", dataHome);
    else if (home && *home)
        written = asprintf(&path, "%s/.local/share/keyvane/text-scripts", home);
    else
        return NULL;
    return written < 0 ? NULL : path;
}

/* This is the scandir filter. A leading dot also rules out "." and "..", which keeps ScanInto from
   recursing into the same folder or its parent. */
static int IsListed(const struct dirent* entry) {
    size_t length = strlen(entry->d_name);
    return entry->d_name[0] != '.' && length > 0 && entry->d_name[length - 1] != '~';
}

/* Frees everything below `node` but not `node`'s own title and path. Zeroing the array pointer and
   the count lets ScanInto reuse the slot of a rejected folder. */
static void FreeChildren(ScriptNode* node) {
    for (size_t i = 0; i < node->childCount; ++i) {
        FreeChildren(&node->children[i]);
        free(node->children[i].title);
        free(node->children[i].path);
    }
    free(node->children);
    node->children = NULL;
    node->childCount = 0;
}

/* Fills `node`'s children from `folder`; `nextID` numbers the scripts in menu order. */
static void ScanInto(ScriptNode* node, const char* folder, int depth, SInt32* nextID) {
    struct dirent** names = NULL;
    int count = scandir(folder, &names, IsListed, alphasort);
    if (count <= 0) {
        free(names);
        return;
    }
    /* One slot per listed entry is an upper bound. If calloc fails, nothing is added, but the loop
       still frees every name. */
    node->children = calloc((size_t)count, sizeof(ScriptNode));
    for (int i = 0; i < count; ++i) {
        const char* name = names[i]->d_name;
        char* path = NULL;
        struct stat info;
        /* Once 500 IDs are handed out, the remaining entries are skipped, folders included. stat
           follows symbolic links, so a linked folder is entered, and a loop of links ends at
           kMaximumDepth. */
        if (node->children && *nextID <= kMaximumScripts && asprintf(&path, "%s/%s", folder, name) >= 0 &&
            stat(path, &info) == 0) {
            /* The slot is always the next uncommitted one, so skipped entries leave no gaps in the
               array. */
            ScriptNode* child = &node->children[node->childCount];
            /* The root is read at depth 0, so folders up to eight levels below it are read, and
               deeper ones are skipped. */
            if (S_ISDIR(info.st_mode) && depth < kMaximumDepth) {
                ScanInto(child, path, depth + 1, nextID);
                /* A folder without scripts is dropped. A kept folder has a NULL path and commandID
                   0, left by calloc. */
                if (child->childCount > 0 && (child->title = strdup(name)))
                    node->childCount += 1;
                else
                    FreeChildren(child);
            } else if (S_ISREG(info.st_mode) && access(path, X_OK) == 0) {
                size_t titleLength;
                child->output = ScriptOutputForName(name, &titleLength);
                child->title = strndup(name, titleLength);
                if (child->title) {
                    /* Ownership of the path moves to the node. Clearing the local keeps the free
                       below from releasing it. */
                    child->path = path;
                    path = NULL;
                    /* IDs follow the sorted depth-first order, so a folder's scripts are numbered
                       before its next sibling. */
                    child->commandID = (*nextID)++;
                    node->childCount += 1;
                }
            }
        }
        free(path);
        free(names[i]);
    }
    free(names);
}

ScriptNode* ScanScriptFolder(const char* folder) {
    if (!folder)
        return NULL;
    ScriptNode* root = calloc(1, sizeof(ScriptNode));
    if (!root)
        return NULL;
    /* Starting at 1 keeps 0, the ID of every folder, from ever naming a script. */
    SInt32 nextID = 1;
    ScanInto(root, folder, 0, &nextID);
    if (root->childCount == 0) {
        FreeScriptTree(root);
        return NULL;
    }
    return root;
}

/* Searches depth-first. Requiring a path skips folders, whose ID is 0. */
const ScriptNode* FindScript(const ScriptNode* root, SInt32 commandID) {
    if (!root)
        return NULL;
    if (root->path && root->commandID == commandID)
        return root;
    for (size_t i = 0; i < root->childCount; ++i) {
        const ScriptNode* found = FindScript(&root->children[i], commandID);
        if (found)
            return found;
    }
    return NULL;
}

void FreeScriptTree(ScriptNode* root) {
    if (!root)
        return;
    FreeChildren(root);
    free(root->title);
    free(root->path);
    free(root);
}
