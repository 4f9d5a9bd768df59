// KeyvaneController.h - the configuration application's main controller: shortcut list, simulated contexts,
// item menus and hot-key assignment.
#pragma once

#include <LoadedPluginChain.h>

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSNib.h>
#include <AppKit/NSWindow.h>
#include <Carbon/Files.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

class HotKeyWindow;

// The agent's control port, "QuenwickKeyvaneAgent32Port"; null until the first controller is made.
extern CFStringRef kKeyvaneAgentPortName;

// The simulated contexts, as the context fields' tags name them.
enum : SInt32 { kTextContextKind = 1, kFileContextKind = 2, kFolderContextKind = 3 };

// Which capture sheet is open (mActiveHotKeyDialog).
enum : SInt32 { kNoHotKeyDialog = 0, kMenuItemHotKeyDialog = 1, kContextualMenuHotKeyDialog = 2 };

// Tags of the capture sheet's buttons; any other tag assigns the captured combination.
enum : NSInteger { kHotKeyDialogRemoveTag = 2, kHotKeyDialogCancelTag = 3 };

// Sends message 1 (reload) to the agent's port, one-way. Does nothing when no agent serves the port; a
// failed send is reported on standard error. Call only after the shared domain has been synchronised.
void SendReloadRequestToAgent(void);

// Owns the application's working state. Exactly one is made per application, before the main window's
// interface file is loaded with it as an owner (its outlets and actions are registered by the
// constructor, under the names the file uses); construction is `init`, destruction is `dealloc`.
// Everything runs on the main thread. Outlets may stay null (the logic then skips the part of the
// window they stand for); mHotKeyDialog comes from its own file and is set by the program.
class KeyvaneController : public NSNibOwner, public NSMenuDelegate, public NSWindowDelegate {
  public:
    KeyvaneController();
    ~KeyvaneController() override;
    KeyvaneController(const KeyvaneController&) = delete;
    KeyvaneController& operator=(const KeyvaneController&) = delete;

    // Key names. Event-modifier bits (cmdKey 0x100, shiftKey 0x200, alphaLock 0x400, optionKey 0x800,
    // controlKey 0x1000) to key-event flags (NSCommandKeyMask ...): exactly these five bits map, every
    // other bit is dropped.
    static UInt32 getModifiersFromCarbonModifiers(SInt32 carbonModifiers);
    // The reverse mapping, with the same five bits.
    static SInt32 getCarbonModifiersFromModifiers(UInt32 modifierFlags);
    // "Control+", "Option+", "Shift+", "Command+" (for the flags present, in this order), then the key
    // name, upper-cased when it is exactly one character long. Caps Lock is not shown. A null key name
    // counts as the empty string. Never null.
    static CFRetainPtr<CFMutableStringRef> getLongHotKeyString(CFStringRef keyName, UInt32 modifierFlags);
    // The same with the glyphs ^ (Control), U+2325 (Option), U+21E7 (Shift), U+2318 (Command).
    static CFRetainPtr<CFMutableStringRef> getShortHotKeyString(CFStringRef keyName, UInt32 modifierFlags);

    // Start-up, once the outlets are connected: reads the list, lists the plug-ins, takes over the three
    // pop-ups' menus, sets the example contexts, migrates the older domain once and shows the
    // contextual-menu hot key.
    void awakeFromNib() override;

    // The live shortcut list, read first when none has been read yet; borrowed. Callers may remove
    // entries and then call savePreferences().
    CFMutableArrayRef getShortcutList();

    // Action of the three context fields (and the two check boxes): the sender's tag is the context kind.
    void setContextInfo(NSInteger senderTag);
    // Rebuilds the context of this kind (kTextContextKind ...) from its field and refreshes its menu;
    // any other kind does nothing. A path that names nothing leaves the previous context in force.
    void contextChanged(SInt32 contextKind);
    // Actions of the choose buttons; the menu is refreshed unless `sender` is the controller itself.
    void chooseFile(const void* sender);
    void chooseFolder(const void* sender);
    // Run the open panel; true when a context of one item was set from the chosen path.
    Boolean showFileChoiceDialog();
    Boolean showFolderChoiceDialog();

    // Rebuilds an item menu from nothing (not while a capture sheet is open) and forgets the chosen item.
    void menuNeedsUpdate(NSMenu* menu) override;
    // Adds one plug-in's commands for the context, loading the plug-in once.
    void buildMenu(NSMenu* menu, CFURLRef pluginURL, const AEDesc* contextDesc);
    // Adds one level of a plug-in's command list; commands that already have a shortcut show in red at
    // 14 points. Returns the status of the last step that reported one (noErr when all went well).
    OSStatus buildMenuLevel(NSMenu* menu, CFURLRef pluginURL, CFURLRef submenuPath, const AEDescList* aeList,
                            Boolean usingTextContext);
    // Every item of the item menus stays enabled.
    bool validateMenuItem(NSMenuItem*) const { return true; }

    // True when the POSIX path names an existing file or folder.
    Boolean getFSRefFromPath(CFStringRef path, FSRef* ref);
    // A typeAlias descriptor of the item, which the caller disposes of; noErr or the failing call's status.
    OSErr createAliasDesc(const FSRef* ref, AEDesc* alias);

    // Synchronises the shared domain and replaces the list by its "CM_SHORTCUTS".
    void readPreferences();
    // Writes the list and "VERSION", synchronises and reloads the shortcut table; then tells the agent
    // when the domain reached its file, else tells the user. True when it did.
    Boolean savePreferences();

    // Assignment. Action of every command item: remembers its item record and opens the capture sheet.
    void cmMenuItemSelected(NSMenuItem* sender);
    // Opens the capture sheet for the shortcut at this index of the list; out of range does nothing.
    void editItem(SInt32 index);
    // Prepares the capture sheet for the chosen item and begins it on the main window.
    virtual void showHotKeyDialogForMenuItem();
    // Gives the capture sheet the chosen command and its current combination (or resets it).
    void findAndAssignShortcut();
    // Opens the capture sheet for the contextual-menu hot key.
    virtual void showHotKeyDialogForContextualMenu();
    // Action of the capture sheet's buttons, by their tag: cancel (3), remove (2) or assign (any other).
    void closeHotKeyDialog(NSInteger buttonTag);
    // Assigns (or with `reset`, removes) the chosen command's combination, then saves. A changed
    // combination moves the shortcut to the end of the list. The key name is borrowed.
    void changeMenuItemHotKey(CFStringRef keyChar, SInt32 keyCode, SInt32 modifiers, Boolean reset);
    // Stores (or removes) "SHOW_MENU_SHORTCUT", writes "VERSION", synchronises, tells the agent and
    // shows the result in the main window.
    void changeContextualMenuHotKey(CFStringRef keyChar, SInt32 keyCode, SInt32 modifiers, Boolean reset);

    // The capture sheet closed by the window manager (its close button, Alt+F4) is cancelled, as by
    // its Cancel button; false, since closing it has been done.
    bool windowShouldClose(NSWindow* window) override;

    SInt32 activeHotKeyDialog() const { return mActiveHotKeyDialog; }
    // The plug-ins loaded so far, newest first; they stay loaded for the controller's life. Borrowed.
    const LoadedPlugin* loadedPlugins() const { return mLoadedPluginChain; }
    // The command chosen for assignment (an item record or a shortcut record), or null. Borrowed.
    CFDictionaryRef chosenItemInfo() const { return mChosenItemInfo.get(); }

    // Outlets, connected from the main window's interface file; not owned.
    NSPopUpButton* mTextItemsPopup = nullptr;
    NSPopUpButton* mFileItemsPopup = nullptr;
    NSPopUpButton* mFolderItemsPopup = nullptr;
    NSTextField* mTextContextField = nullptr;
    NSTextField* mFileContextField = nullptr;
    NSTextField* mFolderContextField = nullptr;
    NSWindow* mMainShortcutWindow = nullptr;
    HotKeyWindow* mHotKeyDialog = nullptr;
    NSTableView* mShortcutTableView = nullptr;
    NSButton* mFileMultipleSelection = nullptr;
    NSButton* mFolderMultipleSelection = nullptr;
    NSTextField* mContextMenuLongHotKey = nullptr;
    NSTextField* mContextMenuShortHotKey = nullptr;

  protected:
    // Shows the user a message (a localized key) and its explanation (plain text); an alert, modal for
    // the application. Overridden by tests, which have no one to click.
    virtual void tellUser(CFStringRef messageKey, CFStringRef information);
    // After a synchronisation of the shared domain with changes: tells the agent to reload when it
    // succeeded, else tells the user that the change could not be written.
    void announceSynchronisedChange(Boolean synchronised);
    // A preferences file was found not valid; `keptPath` is where it was moved aside, or null.
    void damagedPreferencesFileFound(CFStringRef damagedPath, CFStringRef keptPath);

    // The paths the user picked in an open panel for files (or folders), in order; null when the panel
    // was cancelled. Overridden by tests, which have no one to click.
    virtual CFRetainPtr<CFArrayRef> copyPathsFromOpenPanel(SInt32 contextKind);
    // Puts the first usable path of `paths` into the context of this kind, as a list of one alias.
    Boolean setContextFromChosenPaths(SInt32 contextKind, CFArrayRef paths);
    // Begins the capture sheet on the main window (skipped without either).
    void beginHotKeySheet();
    // The text of the contextual-menu hot key fields.
    void showContextualMenuHotKey(CFStringRef keyChar, SInt32 modifiers, Boolean none);

    // Menus of the pop-ups; they belong to the pop-ups.
    NSMenu* mTextItemsMenu = nullptr;
    NSMenu* mFileItemsMenu = nullptr;
    NSMenu* mFolderItemsMenu = nullptr;
    CFRetainPtr<CFMutableArrayRef> mShortcutList;
    CFRetainPtr<CFArrayRef> mPluginList;
    LoadedPlugin* mLoadedPluginChain = nullptr;
    CFRetainPtr<CFDictionaryRef> mChosenItemInfo;
    AEDescOwner mAETextContext;
    AEDescOwner mAEFileContext;
    AEDescOwner mAEFolderContext;
    CFRetainPtr<CFStringRef> mContextText;
    CFRetainPtr<CFStringRef> mContextFilePath;
    CFRetainPtr<CFStringRef> mContextFolderPath;
    SInt32 mActiveHotKeyDialog = kNoHotKeyDialog;
    // While the capture sheet is open, combinations the desktop or other programs bind reach it too.
    void* mHotKeyModeToken = nullptr;
};
