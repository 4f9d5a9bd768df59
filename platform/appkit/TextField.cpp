// TextField.cpp - NSTextField drawn and measured with the same Pango layout, so measured text fits its frame.
#include <AppKit/NSTextField.h>

#include <CoreFoundation/CFString.h>

#include "TextLayout.h"
#include "ViewPeer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace appkit {

namespace {

std::string utf8Of(CFStringRef string)
{
    if (!string)
        return {};
    CFIndex capacity = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(capacity), '\0');
    if (!CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

PangoContext* measuringContext()
{
    static PangoContext* context = [] {
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        PangoContext* made = pango_font_map_create_context(fontMap);
        pango_cairo_context_set_resolution(made, 72.0); // one point per pixel
        return made;
    }();
    return context;
}

PangoAlignment pangoAlignment(NSTextAlignment alignment)
{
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

PangoLayout* createTextLayout(const NSTextField& field, double wrapWidth, PangoContext* context)
{
    PangoLayout* layout = pango_layout_new(context ? context : measuringContext());
    std::string text = utf8Of(field.stringValue());
    pango_layout_set_text(layout, text.c_str(), int(text.size()));

    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, field.font().familyName.c_str());
    pango_font_description_set_absolute_size(description, field.font().pointSize * PANGO_SCALE);
    pango_font_description_set_weight(description, field.font().bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    pango_layout_set_alignment(layout, pangoAlignment(field.alignment()));
    pango_layout_set_justify(layout, field.alignment() == NSJustifiedTextAlignment);
    if (field.wraps() && wrapWidth > 0) {
        pango_layout_set_width(layout, int(wrapWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, field.lineBreakMode() == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR
                                                                                         : PANGO_WRAP_WORD_CHAR);
    } else if (wrapWidth > 0) {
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
            pango_layout_set_width(layout, -1);
            break;
        }
    }
    return layout;
}

} // namespace appkit

NSRef<NSTextField> NSTextField::create(NSRect frame) { return adoptNS(new NSTextField(frame)); }

NSTextField::NSTextField(NSRect frame)
    : NSView(frame)
    , m_string(CFSTR(""))
{
    peer().draw = [this](cairo_t* cr, double width, double height) {
        if (m_drawsBackground) {
            cairo_set_source_rgba(cr, m_backgroundColor.red, m_backgroundColor.green, m_backgroundColor.blue,
                                  m_backgroundColor.alpha);
            cairo_paint(cr);
        }
        // The measuring context, so that the text drawn is exactly the text measured.
        PangoLayout* layout = appkit::createTextLayout(*this, width - 2 * appkit::kTextFieldPadding, nullptr);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        cairo_set_source_rgba(cr, m_textColor.red, m_textColor.green, m_textColor.blue, m_textColor.alpha);
        cairo_move_to(cr, appkit::kTextFieldPadding, 0);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    };
}

void NSTextField::setStringValue(CFStringRef string)
{
    m_string = adoptCF(string ? CFStringCreateCopy(nullptr, string) : CFStringCreateCopy(nullptr, CFSTR("")));
    setNeedsDisplay(true);
}

void NSTextField::setFont(NSFont font)
{
    m_font = std::move(font);
    setNeedsDisplay(true);
}

void NSTextField::setTextColor(NSColor color)
{
    m_textColor = color;
    setNeedsDisplay(true);
}

void NSTextField::setAlignment(NSTextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay(true);
}

void NSTextField::setLineBreakMode(NSLineBreakMode mode)
{
    m_lineBreakMode = mode;
    setNeedsDisplay(true);
}

void NSTextField::setWraps(bool wraps)
{
    m_wraps = wraps;
    setNeedsDisplay(true);
}

void NSTextField::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    setNeedsDisplay(true);
}

void NSTextField::setBackgroundColor(NSColor color)
{
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

NSSize NSTextField::cellSizeForBounds(NSRect bounds) const
{
    double wrapWidth = m_wraps ? bounds.size.width - 2 * appkit::kTextFieldPadding : 0;
    if (m_wraps && wrapWidth < 1)
        wrapWidth = 1;
    PangoLayout* layout = appkit::createTextLayout(*this, wrapWidth, nullptr);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    double width = std::ceil(double(logical.width)) + 2 * appkit::kTextFieldPadding;
    if (m_wraps)
        width = std::min(width, std::max(bounds.size.width, 0.0));
    return NSMakeSize(width, std::ceil(double(logical.height)));
}
