// LayerShell.h - windows the program places itself, as layer surfaces where the display is Wayland and
// the compositor places nothing it is not asked to (internal).
#pragma once

#include "appkit/Toolkit.h"

typedef struct _GtkWidget GtkWidget;

namespace appkit {

// Makes a window that is not realized yet a layer surface on the overlay layer, taking neither the
// keyboard nor room from other windows: on a Wayland display with layer shell, where an ordinary
// window would be tiled and focused by the compositor. False (and nothing changed) elsewhere, as on
// X11, where the window manager places such a window where it asks.
bool makeLayerSurface(GtkWidget* window);

// Whether the window was made a layer surface.
bool isLayerSurface(GtkWidget* window);

// Places a layer surface at a desktop rectangle: on the monitor that holds its centre, at its offset
// from that monitor's top-left corner.
void placeLayerSurface(GtkWidget* window, const TopLeftRect& place);

} // namespace appkit
