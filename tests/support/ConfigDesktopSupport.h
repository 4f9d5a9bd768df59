// ConfigDesktopSupport.h - finding a program's window on the test display, saving it as a picture, and
// serving our own main loop while waiting.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <functional>
#include <string>

namespace configdesktop {

// The first viewable window whose title is `title` (searched through the window manager's frames);
// 0 when none.
Window findWindowNamed(Display* display, const std::string& title);

// Saves the window's current contents as an RGB PNG file; false when the window cannot be read.
bool saveWindowPicture(Display* display, Window window, const std::filesystem::path& file);

// How many pixels of the window are clearly red (the marking of a command that has a hot key).
size_t countRedPixels(Display* display, Window window);

// Lets the toolkit of a process running in the test home recognise its own pictures (the pop-up
// arrow, say): the home's data folder gets the system's shared MIME database, which the test home's
// XDG_DATA_DIRS does not reach.
void shareSystemMimeDatabase(const std::filesystem::path& dataHome);

// Where pictures of a run are kept: the build's Testing folder.
std::filesystem::path artefactFolder();

// Runs this process's main loop in short turns until the condition holds; false after a generous
// deadline.
bool serveUntil(const std::function<bool()>& condition);

// Runs what the main loop already has queued (toolkit events, work a callback left for after it
// returned), as it runs before a person's next click can arrive. A test that clicks a button straight
// after a key was seen calls this first: a busy machine may otherwise end serveUntil's turn with that
// work still waiting.
void serveQueuedWork();

} // namespace configdesktop
