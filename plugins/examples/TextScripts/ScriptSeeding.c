/* ScriptSeeding.c - finding the bundle's examples through the loaded shared object, and copying them. */
#define _GNU_SOURCE
#include "ScriptSeeding.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Any object of this shared object tells dladdr which file it was loaded from. */
static const char sInThisObject = 0;

/* <bundle>/Contents/MacOS/<executable> -> <bundle>/Contents/Resources/examples; caller frees. */
static char* CopyExamplesFolder(void) {
    /* dladdr on the address of a static object reports the file of the shared object that holds
       it, not the host's. */
    Dl_info info;
    if (!dladdr(&sInThisObject, &info) || !info.dli_fname)
        return NULL;
    char* path = realpath(info.dli_fname, NULL);
    if (!path)
        return NULL;
    char* examples = NULL;
    /* Two cuts remove the executable and MacOS: /b/T.bundle/Contents/MacOS/T becomes
       /b/T.bundle/Contents, which then gains /Resources/examples. */
    for (int i = 0; i < 2; ++i) {
        char* slash = strrchr(path, '/');
        if (slash)
            *slash = '\0';
    }
    if (asprintf(&examples, "%s/Resources/examples", path) < 0)
        examples = NULL;
    free(path);
    return examples;
}

/* Creates every missing parent folder of `path`. */
static void MakeParents(const char* path) {
    char* copy = strdup(path);
    if (!copy)
        return;
    /* Starting past the first character skips the leading slash. Each prefix is created in turn,
       and one that already exists simply fails. The last component is left to the caller. */
    for (char* slash = strchr(copy + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        mkdir(copy, 0755);
        *slash = '/';
    }
    free(copy);
}

static void CopyFile(const char* from, const char* to, mode_t mode) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    /* O_EXCL never replaces an existing file. The permission bits are kept, execute included and
       subject to the umask, so copied scripts still pass ScanInto's executable check. */
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
    if (out >= 0) {
        char buffer[8192];
        ssize_t got;
        while ((got = read(in, buffer, sizeof buffer)) > 0) {
            /* A short write ends the copy and leaves a partial file. */
            if (write(out, buffer, (size_t)got) != got)
                break;
        }
        close(out);
    }
    close(in);
}

void SeedExampleScripts(const char* folder) {
    struct stat info;
    /* Seeding goes on only when lstat reports the folder missing. An existing entry, even a
       dangling link, or any other error stops it. */
    if (!folder || lstat(folder, &info) == 0 || errno != ENOENT)
        return;
    char* examples = CopyExamplesFolder();
    DIR* dir = examples ? opendir(examples) : NULL;
    if (dir) {
        MakeParents(folder);
        /* Only the process that creates the folder fills it. */
        if (mkdir(folder, 0755) == 0) {
            struct dirent* entry;
            while ((entry = readdir(dir))) {
                char *from = NULL, *to = NULL;
                /* Only regular files directly inside the examples folder are copied, following
                   links. Subfolders and dot files are not. */
                if (entry->d_name[0] != '.' && asprintf(&from, "%s/%s", examples, entry->d_name) >= 0 &&
                    asprintf(&to, "%s/%s", folder, entry->d_name) >= 0 && stat(from, &info) == 0 &&
                    S_ISREG(info.st_mode))
                    CopyFile(from, to, info.st_mode);
                free(from);
                free(to);
            }
            fprintf(stderr, "Text Scripts: example scripts copied into %s\n", folder);
        }
        closedir(dir);
    }
    free(examples);
}
