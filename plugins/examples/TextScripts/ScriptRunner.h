/* ScriptRunner.h - running one text script: the text on its standard input, its standard output
 * collected, all within a time limit so that a script that hangs cannot hold up the host. */
#ifndef TEXT_SCRIPTS_SCRIPT_RUNNER_H
#define TEXT_SCRIPTS_SCRIPT_RUNNER_H

#include <stddef.h>

typedef enum ScriptResult {
    kScriptSucceeded, /* exited with status 0 */
    kScriptFailed,    /* exited with another status, or was killed by a signal */
    kScriptTimedOut,  /* still running at the time limit; it and its process group were killed */
    kScriptNotStarted /* could not be started (not executable, no memory, ...) */
} ScriptResult;

typedef struct ScriptRun {
    ScriptResult result;
    int exitStatus; /* for kScriptFailed: the exit status, or 128 + the signal */
    char* output;   /* what it wrote on standard output, NUL-terminated; the caller frees it */
    size_t outputLength;
} ScriptRun;

/* Output beyond this is read and dropped, so that a runaway script cannot exhaust the host's memory. */
enum { kMaximumScriptOutputBytes = 4 * 1024 * 1024 };

/* Runs the executable at `path` (argument vector {path}, no shell) in its own process group with its
 * folder as the working directory, writes `input` to its standard input and collects its standard
 * output. Its standard error is the host's. Returns when it has exited, or after `timeLimitMs`. */
ScriptRun RunScript(const char* path, const char* input, size_t inputLength, int timeLimitMs);

#endif
