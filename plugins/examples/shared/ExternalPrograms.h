/* ExternalPrograms.h - running desktop tools (clipboard, terminal, notifications, opener) from a
 * plug-in without a shell, so that a selection is only ever passed as one argument or on stdin. */
#ifndef EXAMPLES_EXTERNAL_PROGRAMS_H
#define EXAMPLES_EXTERNAL_PROGRAMS_H

#include <stdbool.h>
#include <stddef.h>

/* Writes the full path of the executable `name` into `path` (searching PATH when `name` has no '/');
 * false when there is none. */
bool FindProgram(const char* name, char* path, size_t pathSize);

/* Starts the program at `path` with `argv` (NULL-terminated, argv[0] first) in its own session, in
 * `workingDirectory` when not NULL, with `input` (of `inputLength` bytes) on its standard input when
 * not NULL. It is not waited for beyond handing over the input, and leaves no zombie. False when it
 * could not be started. */
bool RunProgram(const char* path, char* const argv[], const char* workingDirectory, const char* input,
                size_t inputLength);

/* Puts UTF-8 text on the clipboard with wl-copy (under Wayland), xclip or xsel. False when none of
 * them is installed or it could not be started. */
bool CopyTextToClipboard(const char* text, size_t length);

/* Shows a short message with notify-send, else a zenity dialog, else a line on standard error. */
void ShowMessage(const char* title, const char* body);

/* Opens a URL or file with xdg-open (or gio open). False when neither is installed. */
bool OpenWithDefaultApplication(const char* target);

#endif
