// Alert.cpp - NSAlert as a GtkMessageDialog whose buttons answer NSAlertFirstButtonReturn onwards.
#include <AppKit/NSAlert.h>
#include <AppKit/NSWindow.h>

#include "appkit/StringConversion.h"
#include "appkit/Toolkit.h"
#include "appkit/WindowPeer.h"

#include <gtk/gtk.h>

namespace {

// Zero means no automatic answer. Any other value, set through setAutomaticAnswerForTesting, is
// shared by every alert in the process, and runModal returns it without building a dialog.
NSModalResponse gAutomaticAnswer = 0;

} // namespace

NSRef<NSAlert> NSAlert::create() {
    return adoptNS(new NSAlert);
}

void NSAlert::setMessageText(CFStringRef text) {
    m_messageText = appkit::copyOrEmpty(text);
}
void NSAlert::setInformativeText(CFStringRef text) {
    m_informativeText = appkit::copyOrEmpty(text);
}
void NSAlert::addButtonWithTitle(CFStringRef title) {
    m_buttonTitles.push_back(appkit::copyOrEmpty(title));
}
void NSAlert::setAutomaticAnswerForTesting(NSModalResponse answer) {
    gAutomaticAnswer = answer;
}

// Button i is added with the response NSAlertFirstButtonReturn + i, so a response maps straight
// back to its title's index. With titles OK, Don't Save, Cancel, clicking Cancel answers
// NSAlertFirstButtonReturn + 2.
NSModalResponse NSAlert::runModal() {
    if (gAutomaticAnswer)
        return gAutomaticAnswer;
    // Without a usable toolkit no dialog can be shown, so the alert answers as if its first button
    // were chosen.
    if (!appkit::toolkitReady())
        return NSAlertFirstButtonReturn;
    std::vector<CFRetainPtr<CFStringRef>> titles = m_buttonTitles;
    // An alert with no titles gets one button, which is then also the answer when the dialog is
    // closed.
    if (titles.empty())
        titles.push_back(CFSTR("OK"));
    GtkMessageType type = m_style == NSCriticalAlertStyle        ? GTK_MESSAGE_ERROR
                          : m_style == NSInformationalAlertStyle ? GTK_MESSAGE_INFO
                                                                 : GTK_MESSAGE_WARNING;
    // The key window, when there is one, becomes the dialog's parent, so the modal dialog belongs
    // to it.
    NSWindow* parent = NSApp ? NSApp->keyWindow() : nullptr;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent ? GTK_WINDOW(parent->peer().window) : nullptr, GTK_DIALOG_MODAL, type,
                               GTK_BUTTONS_NONE, "%s", appkit::utf8(m_messageText.get()).c_str());
    std::string informative = appkit::utf8(m_informativeText.get());
    if (!informative.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informative.c_str());
    // GTK puts the first button added leftmost; AppKit's first button is the rightmost one.
    for (size_t i = titles.size(); i-- > 0;)
        gtk_dialog_add_button(GTK_DIALOG(dialog), appkit::utf8(titles[i].get()).c_str(),
                              int(NSAlertFirstButtonReturn + NSInteger(i)));
    // Return picks the first button, which is the rightmost.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), int(NSAlertFirstButtonReturn));
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Any response outside the buttons' range, such as GTK's negative response for a dialog closed
    // without a button, falls through to the last line.
    if (response >= int(NSAlertFirstButtonReturn) &&
        response < int(NSAlertFirstButtonReturn + NSInteger(titles.size())))
        return response;
    return NSAlertFirstButtonReturn + NSInteger(titles.size()) - 1; // closed: as the last (Cancel) button
}
