// NSOpenPanel.h - the panel to choose files or folders (GtkFileChooserDialog), run modal.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

#include <vector>

class NSOpenPanel : public NSObject {
  public:
    // A new panel each time: files can be chosen, folders cannot, one at a time.
    static NSRef<NSOpenPanel> openPanel();

    void setTitle(CFStringRef title);
    CFStringRef title() const { return m_title.get(); }
    // The text of the button that chooses ("Open" unless set).
    void setPrompt(CFStringRef prompt);
    CFStringRef prompt() const { return m_prompt.get(); }
    void setMessage(CFStringRef message);
    void setCanChooseFiles(bool can) { m_canChooseFiles = can; }
    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseDirectories(bool can) { m_canChooseDirectories = can; }
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setCanCreateDirectories(bool can) { m_canCreateDirectories = can; }
    // The folder the panel shows first.
    void setDirectory(CFStringRef path);
    // Extensions without the dot ("txt"); empty allows every file.
    void setAllowedFileTypes(std::vector<CFRetainPtr<CFStringRef>> types) {
        m_allowedFileTypes = std::move(types);
    }

    // Runs the panel modal for the application until the user chooses or cancels: NSModalResponseOK
    // or NSModalResponseCancel (also without a display).
    NSModalResponse runModal();
    // For tests: the panel answers at once as if the user had chosen these paths (an empty list:
    // cancelled) instead of showing itself.
    static void setAutomaticAnswerForTesting(bool enabled, std::vector<CFRetainPtr<CFStringRef>> paths = {});

    // The chosen paths / file URLs of the last runModal that returned OK, in the order chosen.
    const std::vector<CFRetainPtr<CFStringRef>>& filenames() const { return m_filenames; }
    std::vector<CFRetainPtr<CFURLRef>> URLs() const;
    // The first of them, null when none.
    CFStringRef filename() const { return m_filenames.empty() ? nullptr : m_filenames.front().get(); }

  private:
    NSOpenPanel();
    ~NSOpenPanel() override = default;

    CFRetainPtr<CFStringRef> m_title;
    CFRetainPtr<CFStringRef> m_prompt;
    CFRetainPtr<CFStringRef> m_message;
    CFRetainPtr<CFStringRef> m_directory;
    std::vector<CFRetainPtr<CFStringRef>> m_allowedFileTypes;
    std::vector<CFRetainPtr<CFStringRef>> m_filenames;
    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_allowsMultipleSelection = false;
    bool m_canCreateDirectories = false;
};
