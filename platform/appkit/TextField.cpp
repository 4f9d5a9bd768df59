// TextField.cpp - NSTextField drawn and measured with the same Pango layout, so measured text fits its frame.
#include <AppKit/NSTextField.h>

#include <CoreFoundation/CFString.h>

#include "appkit/StringConversion.h"
#include "appkit/TextLayout.h"
#include "appkit/ViewPeer.h"

#include <gtk/gtk.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace appkit {

namespace {

// Converts to UTF-8 through a buffer sized for the longest possible encoding plus one byte for the
// terminator; a null string or a failed conversion gives an empty string.
std::string utf8Of(CFStringRef string) {
    if (!string)
        return {};
    CFIndex capacity =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(capacity), '\0');
    if (!CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    // The buffer is longer than the text, so it is cut back at the terminator that
    // CFStringGetCString wrote; otherwise trailing NULs would be counted in the byte length handed
    // to Pango.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// A function-local static, so it is built once on first use and shared by every layout made
// without a context; measuring and drawing therefore use the same font metrics.
PangoContext* measuringContext() {
    static PangoContext* context = [] {
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        PangoContext* made = pango_font_map_create_context(fontMap);
        // At 72 dpi a font's point size maps directly to pixels, so the pixel extents read in
        // cellSizeForBounds are in the same units as view frames.
        pango_cairo_context_set_resolution(made, 72.0); // one point per pixel
        return made;
    }();
    return context;
}

// Only right and centre are mapped; every other value, justified included, lays out to the left,
// and createTextLayout turns justification on separately.
PangoAlignment pangoAlignment(NSTextAlignment alignment) {
    switch (alignment) {
    case NSRightTextAlignment:
        return PANGO_ALIGN_RIGHT;
    case NSCenterTextAlignment:
        return PANGO_ALIGN_CENTER;
    default:
        return PANGO_ALIGN_LEFT;
    }
}

} // namespace

// Reads the field's current string, font, alignment, wraps and line break mode each time it is
// called, so a layout reflects the state at the moment it is built.
PangoLayout* createTextLayout(const NSTextField& field, double wrapWidth, PangoContext* context) {
    PangoLayout* layout = pango_layout_new(context ? context : measuringContext());
    std::string text = utf8Of(field.stringValue());
    // The length is given in bytes, the size of the UTF-8 text.
    pango_layout_set_text(layout, text.c_str(), int(text.size()));

    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, field.font().familyName.c_str());
    // The size is absolute, in Pango units, so it does not scale with resolution: a 13 point font
    // becomes 13 * PANGO_SCALE.
    pango_font_description_set_absolute_size(description, field.font().pointSize * PANGO_SCALE);
    pango_font_description_set_weight(description,
                                      field.font().bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, description);
    // The layout keeps its own copy of the description, so it is freed at once.
    pango_font_description_free(description);

    pango_layout_set_alignment(layout, pangoAlignment(field.alignment()));
    // Justified text is laid out as left-aligned lines that Pango stretches to the width.
    pango_layout_set_justify(layout, field.alignment() == NSJustifiedTextAlignment);
    // A wrapping field with room gets a width limit; character wrapping is used only for
    // NSLineBreakByCharWrapping, and any other mode wraps at words, falling back to characters for
    // a word longer than a line.
    if (field.wraps() && wrapWidth > 0) {
        pango_layout_set_width(layout, int(wrapWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, field.lineBreakMode() == NSLineBreakByCharWrapping
                                          ? PANGO_WRAP_CHAR
                                          : PANGO_WRAP_WORD_CHAR);
    } else if (wrapWidth > 0) {
        // A field that does not wrap gets a width only so that ellipsizing has a limit; the one
        // line is shortened to fit it.
        pango_layout_set_width(layout, int(wrapWidth * PANGO_SCALE));
        switch (field.lineBreakMode()) {
        case NSLineBreakByTruncatingHead:
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START);
            break;
        case NSLineBreakByTruncatingMiddle:
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
            break;
        case NSLineBreakByTruncatingTail:
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            break;
        default:
            // Any other mode clears the width again, so the line keeps its full length and the
            // draw callback's clip cuts it off at the frame.
            pango_layout_set_width(layout, -1);
            break;
        }
    }
    return layout;
}

} // namespace appkit

namespace {

// Key of a copy of the entry's text as of the last action sent, stored on the GTK object itself.
const char* const kSentTextKey = "appkit-sent-text";

void rememberSentText(GtkWidget* entry) {
    // The g_free destructor frees the previous copy when it is replaced, and the last copy when
    // the entry is finalized.
    g_object_set_data_full(G_OBJECT(entry), kSentTextKey, g_strdup(gtk_entry_get_text(GTK_ENTRY(entry))),
                           g_free);
}

// Return sends the action, and so does leaving a field whose text changed since it was last sent
// (AppKit's end of editing).
void entryActivated(GtkEntry* entry, gpointer data) {
    // The text is recorded before sending, so a focus-out right after Return sees no change and
    // the action is not sent twice.
    rememberSentText(GTK_WIDGET(entry));
    static_cast<NSTextField*>(data)->sendAction();
}

gboolean entryLostFocus(GtkWidget* entry, GdkEvent*, gpointer data) {
    auto* sent = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), kSentTextKey));
    // The action is sent only when the text differs from what was last sent or set by the program;
    // leaving an untouched field sends nothing.
    if (g_strcmp0(sent, gtk_entry_get_text(GTK_ENTRY(entry))) != 0) {
        rememberSentText(entry);
        static_cast<NSTextField*>(data)->sendAction();
    }
    // FALSE lets GTK's own focus-out handling run as well.
    return FALSE;
}

} // namespace

NSRef<NSTextField> NSTextField::create(NSRect frame) {
    return adoptNS(new NSTextField(frame));
}

NSRef<NSTextField> NSTextField::labelWithString(CFStringRef string) {
    NSRef<NSTextField> label = adoptNS(new NSTextField(NSZeroRect));
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setStringValue(string);
    // A very large bound lets the label take its natural text size; if it wraps, it only wraps at
    // that huge width.
    label->setFrameSize(label->cellSizeForBounds(NSMakeRect(0, 0, 1e6, 1e6)));
    return label;
}

// Adopts a widget from an interface file. An entry keeps its editable flag and gets the action
// signals; a label has its text copied into m_string, because stringValue reads live text back
// only from entries.
NSTextField::NSTextField(GtkWidget* existing) : NSControl(existing), m_string(CFSTR("")) {
    GtkWidget* widget = peer().widget;
    if (widget && GTK_IS_ENTRY(widget)) {
        m_editable = gtk_editable_get_editable(GTK_EDITABLE(widget));
        // Sets the baseline so that the first focus-out with the loaded text unchanged sends
        // nothing.
        rememberSentText(widget);
        // The field is passed as the signal data; the destructor disconnects by that same pointer.
        g_signal_connect(widget, "activate", G_CALLBACK(entryActivated), this);
        g_signal_connect(widget, "focus-out-event", G_CALLBACK(entryLostFocus), this);
    } else if (widget && GTK_IS_LABEL(widget)) {
        m_editable = false;
        m_bezeled = false;
        m_selectable = gtk_label_get_selectable(GTK_LABEL(widget));
        m_string = appkit::cfString(gtk_label_get_text(GTK_LABEL(widget)));
    }
}

NSTextField::~NSTextField() {
    // Disconnecting by data stops the entry's signals from reaching this field after it is
    // destroyed.
    if (GtkWidget* widget = peer().widget)
        g_signal_handlers_disconnect_by_data(widget, this);
}

CFStringRef NSTextField::stringValue() const {
    GtkWidget* widget = peer().widget;
    // A wrapped entry holds the user's typing in GTK, so m_string is refreshed from it; it is
    // replaced only when the text differs, so unchanged reads return the same string object.
    if (peer().wrapped && widget && GTK_IS_ENTRY(widget)) {
        const char* text = gtk_entry_get_text(GTK_ENTRY(widget));
        if (appkit::utf8(m_string.get()) != text)
            m_string = appkit::cfString(text);
    }
    return m_string.get();
}

int NSTextField::intValue() const {
    // Parses the current text, live entry text included.
    return CFStringGetIntValue(stringValue());
}

void NSTextField::setEditable(bool editable) {
    m_editable = editable;
    GtkWidget* widget = peer().widget;
    // Only a wrapped entry's GTK flag is changed; for other fields the flag is only stored.
    if (peer().wrapped && widget && GTK_IS_ENTRY(widget))
        gtk_editable_set_editable(GTK_EDITABLE(widget), editable);
}

void NSTextField::setEnabled(bool enabled) {
    NSControl::setEnabled(enabled);
}

NSTextField::NSTextField(NSRect frame) : NSControl(frame), m_string(CFSTR("")) {
    // The callback receives the widget's allocated size and paints only the field's own content.
    peer().draw = [this](cairo_t* cr, double width, double height) {
        if (m_drawsBackground) {
            cairo_set_source_rgba(cr, m_backgroundColor.red, m_backgroundColor.green, m_backgroundColor.blue,
                                  m_backgroundColor.alpha);
            cairo_paint(cr);
        }
        // The measuring context, so that the text drawn is exactly the text measured.
        PangoLayout* layout = appkit::createTextLayout(*this, width - 2 * appkit::kTextFieldPadding, nullptr);
        // Clips to the widget so text wider or taller than the frame is not drawn outside it.
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        cairo_set_source_rgba(cr, m_textColor.red, m_textColor.green, m_textColor.blue, m_textColor.alpha);
        // The text starts after the left padding at the top edge, with no vertical centring.
        cairo_move_to(cr, appkit::kTextFieldPadding, 0);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    };
}

void NSTextField::setStringValue(CFStringRef string) {
    // Copies the string, so later changes to a mutable string the caller passed do not reach the
    // field; null becomes the empty string.
    m_string = adoptCF(string ? CFStringCreateCopy(nullptr, string) : CFStringCreateCopy(nullptr, CFSTR("")));
    GtkWidget* widget = peer().widget;
    if (peer().wrapped && widget) {
        std::string text = appkit::utf8(m_string.get());
        if (GTK_IS_ENTRY(widget)) {
            gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
            rememberSentText(widget); // the program's text is no edit of the user's
        } else if (GTK_IS_LABEL(widget))
            gtk_label_set_text(GTK_LABEL(widget), text.c_str());
    }
    // A drawn field repaints from m_string through its draw callback.
    setNeedsDisplay(true);
}

namespace {

// A widget of an interface file shows the field's font and colour through Pango attributes.
void applyTextAttributes(GtkWidget* widget, const NSFont& font, NSColor color) {
    PangoAttrList* list = pango_attr_list_new();
    // Each channel is clamped to 0..1 and scaled to 16 bits, with the fraction truncated: 0.5
    // gives 32767. Alpha is not used.
    auto channel = [](double value) { return guint16(std::clamp(value, 0.0, 1.0) * 65535.0); };
    pango_attr_list_insert(
        list, pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.familyName.c_str());
    pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_attr_list_insert(list, pango_attr_font_desc_new(description));
    pango_font_description_free(description);
    // Only labels and entries take the attributes; other widgets are left as they are.
    if (GTK_IS_LABEL(widget))
        gtk_label_set_attributes(GTK_LABEL(widget), list);
    else if (GTK_IS_ENTRY(widget))
        gtk_entry_set_attributes(GTK_ENTRY(widget), list);
    // The widget holds its own reference to the list, so this one is dropped.
    pango_attr_list_unref(list);
}

} // namespace

void NSTextField::setFont(NSFont font) {
    m_font = std::move(font);
    // Wrapped widgets get attributes; drawn fields read m_font and m_textColor in their draw
    // callback.
    if (peer().wrapped && peer().widget)
        applyTextAttributes(peer().widget, m_font, m_textColor);
    setNeedsDisplay(true);
}

void NSTextField::setTextColor(NSColor color) {
    m_textColor = color;
    if (peer().wrapped && peer().widget)
        applyTextAttributes(peer().widget, m_font, m_textColor);
    setNeedsDisplay(true);
}

void NSTextField::setAlignment(NSTextAlignment alignment) {
    // Stored for the drawn layout only; a wrapped widget's alignment is not changed.
    m_alignment = alignment;
    setNeedsDisplay(true);
}

void NSTextField::setLineBreakMode(NSLineBreakMode mode) {
    m_lineBreakMode = mode;
    setNeedsDisplay(true);
}

void NSTextField::setWraps(bool wraps) {
    m_wraps = wraps;
    setNeedsDisplay(true);
}

void NSTextField::setDrawsBackground(bool draws) {
    m_drawsBackground = draws;
    setNeedsDisplay(true);
}

void NSTextField::setBackgroundColor(NSColor color) {
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

NSSize NSTextField::cellSizeForBounds(NSRect bounds) const {
    // With no wrapping, wrapWidth is 0 and the layout has no limit, which gives the natural width.
    // With wrapping, the width inside the padding is used, but never below 1, because 0 would mean
    // no limit: a bound 3 wide gives 1, a bound 100 wide gives 96.
    double wrapWidth = m_wraps ? bounds.size.width - 2 * appkit::kTextFieldPadding : 0;
    if (m_wraps && wrapWidth < 1)
        wrapWidth = 1;
    PangoLayout* layout = appkit::createTextLayout(*this, wrapWidth, nullptr);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // Pixel extents are whole numbers, and padding is added on both sides: text 37 pixels wide
    // gives 41.
    double width = std::ceil(double(logical.width)) + 2 * appkit::kTextFieldPadding;
    if (m_wraps)
        width = std::min(width, std::max(bounds.size.width, 0.0));
    // The height carries no padding.
    return NSMakeSize(width, std::ceil(double(logical.height)));
}
