// TextLayout.h - Pango layouts for a text field's string, font, alignment and wrapping (internal).
#pragma once

#include <AppKit/NSTextField.h>

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace appkit {

// Horizontal room a text field's cell keeps on each side of its text.
constexpr double kTextFieldPadding = 2.0;

// A layout of the field's text, wrapped at wrapWidth when the field wraps (wrapWidth <= 0: no limit).
// Null context: the one display-independent context (one pixel per point) used both to measure and to
// draw, so that drawn text is the text measured. The caller unrefs the result.
PangoLayout* createTextLayout(const NSTextField& field, double wrapWidth, PangoContext* context);

} // namespace appkit
