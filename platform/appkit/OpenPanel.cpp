// OpenPanel.cpp - NSOpenPanel as a GtkFileChooserDialog run modal (or answered at once for tests).
#include <AppKit/NSOpenPanel.h>
#include <AppKit/NSWindow.h>

#include <CoreFoundation/CFURL.h>

#include "appkit/StringConversion.h"
#include "appkit/Toolkit.h"
#include "appkit/WindowPeer.h"

#include <gtk/gtk.h>

namespace {

// A process-wide setting that runModal answers from instead of showing a dialog; the paths are
// returned as given.
struct AutomaticAnswer {
    bool enabled = false;
    std::vector<CFRetainPtr<CFStringRef>> paths;
};

AutomaticAnswer& automaticAnswer() {
    // Allocated once and never freed, so it stays valid during static destruction.
    static auto* answer = new AutomaticAnswer; // lives as long as the process
    return *answer;
}

} // namespace

NSRef<NSOpenPanel> NSOpenPanel::openPanel() {
    return adoptNS(new NSOpenPanel);
}

NSOpenPanel::NSOpenPanel() : m_title(CFSTR("Open")), m_prompt(CFSTR("Open")), m_message(CFSTR("")) {}

void NSOpenPanel::setTitle(CFStringRef title) {
    m_title = appkit::copyOrEmpty(title);
}
void NSOpenPanel::setPrompt(CFStringRef prompt) {
    m_prompt = appkit::copyOrEmpty(prompt);
}
void NSOpenPanel::setMessage(CFStringRef message) {
    m_message = appkit::copyOrEmpty(message);
}
void NSOpenPanel::setDirectory(CFStringRef path) {
    // A null path clears the starting folder, and the dialog then opens where GTK chooses.
    m_directory = path ? appkit::copyOrEmpty(path) : nullptr;
}

void NSOpenPanel::setAutomaticAnswerForTesting(bool enabled, std::vector<CFRetainPtr<CFStringRef>> paths) {
    automaticAnswer().enabled = enabled;
    automaticAnswer().paths = std::move(paths);
}

// With the automatic answer on, the preset paths are returned without a dialog and cut to the
// first one unless multiple selection is allowed: three paths with multiple selection off give one
// filename and NSModalResponseOK, and an empty list gives Cancel. Otherwise a modal file chooser
// runs, parented to the key window if there is one.
NSModalResponse NSOpenPanel::runModal() {
    m_filenames.clear();
    if (automaticAnswer().enabled) {
        m_filenames = automaticAnswer().paths;
        if (!m_allowsMultipleSelection && m_filenames.size() > 1)
            m_filenames.resize(1);
        return m_filenames.empty() ? NSModalResponseCancel : NSModalResponseOK;
    }
    if (!appkit::toolkitReady())
        return NSModalResponseCancel;

    // Only folders-without-files uses the folder chooser; any other mix opens files, and the
    // choices are filtered by kind after the dialog closes.
    GtkFileChooserAction action = m_canChooseDirectories && !m_canChooseFiles
                                      ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    NSWindow* parent = NSApp ? NSApp->keyWindow() : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        appkit::utf8(m_title.get()).c_str(), parent ? GTK_WINDOW(parent->peer().window) : nullptr, action,
        "_Cancel", GTK_RESPONSE_CANCEL, appkit::utf8(m_prompt.get()).c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, m_allowsMultipleSelection);
    gtk_file_chooser_set_create_folders(chooser, m_canCreateDirectories);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (m_directory)
        gtk_file_chooser_set_current_folder(chooser, appkit::utf8(m_directory.get()).c_str());
    // Each allowed type becomes a pattern, so "txt" gives "*.txt"; the filter is set only in open
    // mode.
    if (!m_allowedFileTypes.empty() && action == GTK_FILE_CHOOSER_ACTION_OPEN) {
        GtkFileFilter* filter = gtk_file_filter_new();
        for (auto& type : m_allowedFileTypes)
            gtk_file_filter_add_pattern(filter, ("*." + appkit::utf8(type.get())).c_str());
        gtk_file_chooser_set_filter(chooser, filter);
    }
    std::string message = appkit::utf8(m_message.get());
    if (!message.empty()) {
        GtkWidget* label = gtk_label_new(message.c_str());
        gtk_widget_show(label);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, FALSE, FALSE, 6);
        // Moved to position 0 so the message appears above the chooser.
        gtk_box_reorder_child(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, 0);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

    NSModalResponse response = NSModalResponseCancel;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* entry = names; entry; entry = entry->next) {
            auto* name = static_cast<char*>(entry->data);
            // A folder chosen where only files may be, or the reverse, does not count.
            bool isFolder = g_file_test(name, G_FILE_TEST_IS_DIR);
            if ((isFolder && m_canChooseDirectories) || (!isFolder && m_canChooseFiles))
                m_filenames.push_back(appkit::cfString(name));
        }
        g_slist_free_full(names, g_free);
        // Accepting with nothing that passed the kind check counts as Cancel.
        response = m_filenames.empty() ? NSModalResponseCancel : NSModalResponseOK;
    }
    gtk_widget_destroy(dialog);
    return response;
}

std::vector<CFRetainPtr<CFURLRef>> NSOpenPanel::URLs() const {
    std::vector<CFRetainPtr<CFURLRef>> urls;
    for (auto& name : m_filenames) {
        // The folder test runs again here, so each URL is marked as a directory by what the path
        // is now, not by what it was when chosen.
        bool isFolder = g_file_test(appkit::utf8(name.get()).c_str(), G_FILE_TEST_IS_DIR);
        urls.push_back(
            adoptCF(CFURLCreateWithFileSystemPath(nullptr, name.get(), kCFURLPOSIXPathStyle, isFolder)));
    }
    return urls;
}
