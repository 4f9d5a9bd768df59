// DolphinShownItems.h - the selection and folder of Dolphin's front window, read from its views inside
// Dolphin. Dolphin ships no headers: its views are found by class name and read through Qt's
// meta-object system and KIO's public classes.
#pragma once

#include "ShownItems.h"

class QWidget;

namespace filemanagers::dolphin {

// Of the window's folder views (widgets inheriting "DolphinView"), the one holding the keyboard focus,
// else the only one on screen; null when the window shows none, or shows several and none has the focus.
QWidget* focusedView(QWidget* window);

// What the view shows: its selection in the view's order (items without a local path left out) and the
// folder its model lists (empty when it is not local). nullopt when the view cannot be read: it has no
// directory lister of its own, or it does not report its selection on request.
std::optional<ShownItems> viewItems(QWidget* view);

// The front window is the application's active window, else its only visible window showing a folder
// view. Runs on Dolphin's main thread.
std::optional<ShownItems> frontWindowItems();

} // namespace filemanagers::dolphin
