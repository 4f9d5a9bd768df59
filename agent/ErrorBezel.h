// ErrorBezel.h - the agent's bezels: the confirmation before a command runs and the pictures that say why it
// could not.
#pragma once

#include <CoreFoundation/CFString.h>

// The picture the user chose for confirmations: the string under "BEZEL_IMAGE" in the shared domain,
// synchronised first, with a reference the caller releases. Null while the key is absent or not a
// string, which also means that no bezel of any kind is to be shown.
CFStringRef CopyBezelImageName(void);

// Shows the picture `imageName` of the agent's "Error Bezels" with the command's name across it.
// Nothing is shown without an image name, while "BEZEL_IMAGE" is absent or not a string, or without a
// name (a bezel needs its text).
void ShowErrorWindow(CFStringRef name, CFStringRef imageName);

// ShowBezelWindow from the main run loop as soon as the current handling returns: making the window
// takes tens of milliseconds, which the confirmed command must not wait for. The window only reaches
// the screen from the run loop anyway, so the user sees it no later.
void ShowBezelWindowAfterHandling(CFStringRef text, CFStringRef auxiliaryAppName, CFStringRef imageName,
                                  CFStringRef subfolder);

// Puts a bezel on screen with the agent's own pictures. Every bezel of the agent goes through this
// pointer, ShowBezelWindowAfterHandling by default; the agent's tests point it elsewhere to see which
// bezels come up.
using AgentBezelPresenter = void (*)(CFStringRef text, CFStringRef auxiliaryAppName, CFStringRef imageName,
                                     CFStringRef subfolder);
extern AgentBezelPresenter sAgentBezelPresenter;
