// StatusController.h - the status panel: helper, login item, running agent, the file managers'
// extensions and the bezel picture.
#pragma once

#include "FileManagerExtensions.h"

#include <AppKit/NSImageView.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSNib.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <MacTypes.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The agent's creator code: the agent is found among the processes, and quit, by it.
enum : OSType { kObserverCreatorCode = 'KA32' };

// Where the helper counts as installed: its folder holds "Info" and "Quillpick.bundle". The user's
// input-managers folder; InstallQLPK.pkg installs there and names the GTK module in the user's GTK 3
// settings, RemoveQLPK.mpkg undoes both.
#define kQuillpickInstallFolder CFSTR("~/.local/lib/input-managers/Quillpick/")

// The alias record of the file at the URL as data, or null when no alias can be made.
CFRetainPtr<CFDataRef> CreateAliasDataFromCFURL(CFURLRef url);

// Drives the panel loaded from StatusPanel.ui; the delegate of its window and of the bezel pop-up's
// menu. Each row shows its flag, a cache of the last check, refreshed at start-up, whenever the window
// becomes key and by the operations below. Outlets may stay null: the rows they stand for are skipped.
class StatusController : public NSNibOwner, public NSWindowDelegate, public NSMenuDelegate {
  public:
    // The creator code is the agent's; another one serves tests that run a copy of the agent under a
    // code of its own, so that they never touch an agent the user runs.
    explicit StatusController(OSType observerCreatorCode = kObserverCreatorCode);
    ~StatusController() override = default;
    StatusController(const StatusController&) = delete;
    StatusController& operator=(const StatusController&) = delete;

    void awakeFromNib() override;
    // Shows what changed outside the application (an installer run, a login item edited elsewhere, an
    // agent started or quit elsewhere): agent, login item, helper, file managers, in this order.
    void windowDidBecomeKey(NSWindow* window) override;

    // Actions of the three buttons.
    void installOrRemoveHelper(NSObject* sender);
    void addOrRemoveLoginItem(NSObject* sender);
    void startOrStopObserver(NSObject* sender);

    // The helper's folder (tilde expanded), its "Info" and its "Quillpick.bundle" all exist.
    Boolean isSelectionHelperInstalled();
    // Open InstallQLPK.pkg / RemoveQLPK.mpkg of the resources in the system's installer; nothing waits
    // for it, the next check sees the result.
    void installSelectionHelper();
    void removeSelectionHelper();

    // Index of the first "loginwindow" login item whose "Path" is the agent's path; -1 when none, when
    // the agent is missing or the login items are not an array.
    SInt32 getAddedToLoginItemsIndex();
    // Appends the agent's login item ("Path", "AliasData", "Hide" false); a login-items value that is
    // not an array is left alone.
    void addToLoginItems();
    void removeFromLoginItemsAtIndex(SInt32 index);

    // Whether a process with the agent's creator code runs.
    Boolean isObserverRunning();
    // Launch, then up to 10 checks one pause apart until it runs.
    void startKeyvaneAgent();
    // The quit Apple event by creator code, then up to 10 checks one pause apart until it is gone.
    void quitKeyvaneAgent();

    // Each refreshes one row (button title, text; the agent row also the application icon, which the
    // panel shows beside the rows) from its flag.
    void helperStatusChanged();
    void loginItemsStatusChanged();
    void observerStatusChanged();
    // One line per installed file manager: whether Keyvane's extension is in place there and, when it
    // is not, how to put it there. Hidden when no such file manager is installed.
    void fileManagersStatusChanged();

    // "None" and the PNG names of the agent's "Bezel Images", each item sending bezelMenuItemSelected.
    void populateBezelImageMenu(NSMenu* menu);
    // Stores (or for "None" removes) "BEZEL_IMAGE" and shows the chosen picture as a preview bezel.
    void bezelMenuItemSelected(NSMenuItem* item);

    Boolean observerRunningFlag() const { return mIsObserverRunning; }
    Boolean addedToLoginItemsFlag() const { return mIsAddedToLoginItems; }
    Boolean helperInstalledFlag() const { return mIsHelperInstalled; }
    NSWindow* window() const { return mWindow; }
    NSPopUpButton* bezelPopup() const { return mBezelPopup; }
    NSImageView* observerImage() const { return mObserverImage; }
    // The file managers to check and the search path for their programs, instead of this build's
    // and PATH.
    void setFileManagers(std::vector<FileManagerExtension> known, std::string searchPath) {
        mFileManagers = std::move(known);
        mSearchPath = std::move(searchPath);
    }
    // The pause between two checks of a start or quit: one second unless a test replaces it.
    void setPauseBetweenChecks(std::function<void()> pause) { mPauseBetweenChecks = std::move(pause); }

  private:
    CFRetainPtr<CFStringRef> localized(CFStringRef key) const;
    void showRow(NSButton* button, NSTextField* text, bool flag, CFStringRef setTitle, CFStringRef clearTitle,
                 CFStringRef setText, CFStringRef clearText);

    NSButton* mHelperButton = nullptr;
    NSTextField* mHelperText = nullptr;
    NSButton* mLoginButton = nullptr;
    NSTextField* mLoginText = nullptr;
    NSButton* mObserverButton = nullptr;
    NSTextField* mObserverText = nullptr;
    NSImageView* mObserverImage = nullptr;
    NSPopUpButton* mBezelPopup = nullptr;
    NSTextField* mFileManagersText = nullptr;
    NSWindow* mWindow = nullptr;
    Boolean mIsObserverRunning = false;
    Boolean mIsAddedToLoginItems = false;
    Boolean mIsHelperInstalled = false;

    CFStringRef kStartItemsArrayID = nullptr;
    CFStringRef kLoginWindowIdentifier = nullptr;
    OSType mObserverCreatorCode;
    std::function<void()> mPauseBetweenChecks;
    std::vector<FileManagerExtension> mFileManagers = KnownFileManagerExtensions();
    std::optional<std::string> mSearchPath;
};
