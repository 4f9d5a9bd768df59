// Modal.cpp - sheets attached to a window and application-modal windows, each ended with a return code.
#include <AppKit/NSApplication.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSWindow.h>

#include "appkit/ImageData.h"
#include "appkit/WindowPeer.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>

// One per runModalForWindow call, living on that call's stack. The code stays Continue until
// stopModalWithCode sets it, and stopped makes later stops ignored.
struct NSApplication::ModalSession {
    NSRef<NSWindow> window;
    GMainLoop* loop = nullptr;
    NSModalResponse code = NSModalResponseContinue;
    bool stopped = false;
};

namespace {

// Holds both windows while the sheet shows, together with the handler endSheet calls.
struct Sheet {
    NSRef<NSWindow> sheet;
    NSRef<NSWindow> parent;
    NSSheetDidEndHandler didEnd;
};

// Keyed by the sheet window, so endSheet finds the entry from the sheet alone.
std::map<NSWindow*, Sheet>& shownSheets() {
    static auto* sheets = new std::map<NSWindow*, Sheet>; // lives as long as the process
    return *sheets;
}

// A window without a native GTK window is left as it is. The transient parent is set only when
// turning modal.
void setModal(NSWindow* window, NSWindow* parent, bool modal) {
    GtkWidget* native = window->peer().window;
    if (!native)
        return;
    if (modal)
        gtk_window_set_transient_for(GTK_WINDOW(native),
                                     parent ? GTK_WINDOW(parent->peer().window) : nullptr);
    gtk_window_set_modal(GTK_WINDOW(native), modal);
}

} // namespace

bool NSApplication::beginSheet(NSWindow* sheet, NSWindow* modalForWindow, NSSheetDidEndHandler didEnd) {
    // Refuses a null or self parent, a window already a sheet or carrying one, and a parent that
    // already has a sheet: one sheet per window.
    if (!sheet || !modalForWindow || sheet == modalForWindow || sheet->m_sheetParent ||
        sheet->m_attachedSheet || modalForWindow->m_attachedSheet)
        return false;
    shownSheets()[sheet] = Sheet{sheet, modalForWindow, std::move(didEnd)};
    sheet->m_sheetParent = modalForWindow;
    modalForWindow->m_attachedSheet = sheet;

    // Hanging from the window's top edge, centred on it, as a sheet slides out of the title bar.
    NSRect parentFrame = modalForWindow->frame();
    NSRect frame = sheet->frame();
    // Centred horizontally, floored: parent x 100, width 800, sheet width 401 gives 100 +
    // floor(399 / 2) = 299. With bottom-left origins, parent y 200 and height 600 give max y 800,
    // so a 300-tall sheet gets origin y 500, its top on the parent's top.
    frame.origin.x = parentFrame.origin.x + std::floor((parentFrame.size.width - frame.size.width) / 2);
    frame.origin.y = NSMaxY(parentFrame) - frame.size.height;
    sheet->setFrame(frame, true);
    setModal(sheet, modalForWindow, true);
    sheet->makeKeyAndOrderFront();
    return true;
}

void NSApplication::endSheet(NSWindow* sheet, NSModalResponse returnCode) {
    auto& sheets = shownSheets();
    auto found = sheets.find(sheet);
    if (found == sheets.end())
        return;
    // The entry and both back pointers are gone before didEnd runs, so the handler may begin
    // another sheet on the same parent.
    Sheet ended = std::move(found->second);
    sheets.erase(found);
    sheet->m_sheetParent = nullptr;
    ended.parent->m_attachedSheet = nullptr;
    setModal(sheet, nullptr, false);
    if (ended.didEnd)
        ended.didEnd(sheet, returnCode);
}

NSModalResponse NSApplication::runModalForWindow(NSWindow* window) {
    if (!window)
        return NSModalResponseAbort;
    ModalSession session;
    session.window = window;
    session.loop = g_main_loop_new(g_main_context_default(), FALSE);
    // Sessions nest. The newest is last, and stopModalWithCode and modalWindow act on it.
    m_modalSessions.push_back(&session);
    setModal(window, nullptr, true);
    window->makeKeyAndOrderFront();
    if (window->peer().window)
        g_main_loop_run(session.loop);
    else
        session.code = NSModalResponseAbort; // nothing the user could answer without a display
    // Removed by address, so an outer session's entry stays.
    m_modalSessions.erase(std::remove(m_modalSessions.begin(), m_modalSessions.end(), &session),
                          m_modalSessions.end());
    setModal(window, nullptr, false);
    g_main_loop_unref(session.loop);
    return session.code;
}

void NSApplication::stopModalWithCode(NSModalResponse returnCode) {
    // Without a modal session this does nothing. Only the innermost session stops, and a second
    // call before its loop returns keeps the first code.
    if (m_modalSessions.empty())
        return;
    ModalSession* session = m_modalSessions.back();
    if (session->stopped)
        return;
    session->stopped = true;
    session->code = returnCode;
    g_main_loop_quit(session->loop);
}

NSWindow* NSApplication::modalWindow() const {
    return m_modalSessions.empty() ? nullptr : m_modalSessions.back()->window.get();
}

NSWindow* NSApplication::keyWindow() const {
    // The first live window that reports itself key, or null when none does.
    for (NSWindow* window : appkit::liveWindows()) {
        if (window->isKeyWindow())
            return window;
    }
    return nullptr;
}

std::vector<NSWindow*> NSApplication::windows() const {
    return appkit::liveWindows();
}

void NSApplication::setApplicationIconImage(NSImage* image) {
    m_iconImage = image;
    GdkPixbuf* pixbuf = image ? image->data().pixbuf : nullptr;
    // With no image, or one without a pixbuf, the default icon list is cleared and each window's
    // icon is set to null.
    if (pixbuf)
        gtk_window_set_default_icon(pixbuf);
    else
        gtk_window_set_default_icon_list(nullptr);
    for (NSWindow* window : appkit::liveWindows()) {
        if (GtkWidget* native = window->peer().window)
            gtk_window_set_icon(GTK_WINDOW(native), pixbuf);
    }
}

NSImage* NSApplication::applicationIconImage() const {
    return static_cast<NSImage*>(m_iconImage.get());
}

// Weak: the Services implementation defines the real one; this stands in where it is not linked.
__attribute__((weak)) void NSUpdateDynamicServices() {}
