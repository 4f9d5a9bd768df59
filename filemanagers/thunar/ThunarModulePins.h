// ThunarModulePins.h - keeping the modules behind Thunar's extension providers loaded for the life of
// the process, with GObject's type plug-ins only.
#pragma once

#include <glib-object.h>

#include <cstddef>

namespace filemanagers::thunar {

// Takes one use of the type plug-in (the module that registered the type) of each object's type and keeps
// it until the process ends, so that the module is never unloaded. Objects of static types, and plug-ins
// kept already, are skipped; the objects stay the caller's. Returns the number of plug-ins newly kept.
// Main thread only.
std::size_t keepTypePluginsInUse(GList* objects);

} // namespace filemanagers::thunar
