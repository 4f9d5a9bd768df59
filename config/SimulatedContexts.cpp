// SimulatedContexts.cpp - the text, file and folder contexts the item menus are built for, from their fields
// or an open panel.
#include "KeyvaneController.h"

#include <AEText.h>
#include <AliasDescriptors.h>

#include <AE/AEDescOwner.h>
#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSOpenPanel.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTextField.h>

// Resolves a POSIX path to an FSRef. contextChanged and setContextFromChosenPaths both go through
// it, and a false result makes them keep the context they already had.
Boolean KeyvaneController::getFSRefFromPath(CFStringRef path, FSRef* ref) {
    return FSRefFromPOSIXPath(path, ref);
}

// Makes the alias descriptor that a file or folder context list holds. Callers go on only when the
// result is noErr.
OSErr KeyvaneController::createAliasDesc(const FSRef* ref, AEDesc* alias) {
    return CreateAliasDescFromFSRef(ref, alias);
}

// The sender's tag is read as the context kind. A control tagged with the text, file or folder
// kind refreshes that context; any other tag does nothing, because contextChanged returns in its
// final else.
void KeyvaneController::setContextInfo(NSInteger senderTag) {
    contextChanged(static_cast<SInt32>(senderTag));
}

// Rebuilds one context's descriptor from its field, then refreshes that context's items menu and
// pop-up. It returns without refreshing when the kind is unknown, the path does not resolve or no
// alias can be made.
void KeyvaneController::contextChanged(SInt32 contextKind) {
    NSMenu* menuToRefresh = nullptr;
    if (contextKind == kTextContextKind) {
        // With no field the text is null, so the descriptor is built from null.
        mContextText = mTextContextField ? mTextContextField->stringValue() : nullptr;
        mAETextContext.reset();
        // On failure the plug-ins are asked with the null descriptor.
        CreateUniTextDescFromCFString(mContextText.get(), mAETextContext.initializeInto());
        menuToRefresh = mTextItemsMenu;
    } else if (contextKind == kFileContextKind || contextKind == kFolderContextKind) {
        bool isFile = contextKind == kFileContextKind;
        NSTextField* field = isFile ? mFileContextField : mFolderContextField;
        // These references bind to the file or folder members, so the rest of the branch writes
        // straight into the chosen kind's state.
        CFRetainPtr<CFStringRef>& path = isFile ? mContextFilePath : mContextFolderPath;
        NSButton* multipleSelection = isFile ? mFileMultipleSelection : mFolderMultipleSelection;
        AEDescOwner& context = isFile ? mAEFileContext : mAEFolderContext;

        // The path is stored before it is checked. A path that does not resolve is still kept in
        // mContextFilePath or mContextFolderPath while the descriptor stays as it was.
        path = field ? field->stringValue() : nullptr;
        // A path that names nothing leaves the previous context in force.
        FSRef ref;
        if (!getFSRefFromPath(path.get(), &ref))
            return;
        // When the multiple-selection box is on, the same alias is put in twice, so the list has 2
        // items and stands for a two-item selection.
        bool twoItems = multipleSelection && multipleSelection->state() == NSOnState;
        AEDescOwner alias;
        if (createAliasDesc(&ref, alias.initializeInto()) != noErr)
            return;
        // The old context is released only after the alias exists. A failure up to this point
        // leaves the previous descriptor untouched.
        context.reset();
        if (AECreateList(nullptr, 0, false, context.initializeInto()) == noErr) {
            // Index 0 makes AEPutDesc append to the end of the list.
            AEPutDesc(context.get(), 0, alias.get());
            if (twoItems)
                AEPutDesc(context.get(), 0, alias.get());
        }
        menuToRefresh = isFile ? mFileItemsMenu : mFolderItemsMenu;
    } else {
        return;
    }
    // The items menu is rebuilt for the context just set.
    menuNeedsUpdate(menuToRefresh);

    // The button shows the first command of the new context rather than a blank label.
    NSPopUpButton* popup = contextKind == kTextContextKind   ? mTextItemsPopup
                           : contextKind == kFileContextKind ? mFileItemsPopup
                                                             : mFolderItemsPopup;
    // This step runs only when the pop-up shows this very menu. An empty menu gets index -1, which
    // leaves nothing selected.
    if (popup && popup->menu() == menuToRefresh) {
        popup->selectItemAtIndex(menuToRefresh && menuToRefresh->numberOfItems() > 0 ? 0 : -1);
        popup->synchronizeTitleAndSelectedItem();
    }
}

// Runs a modal open panel that accepts only files or only folders, one item at a time. It returns
// null when the user cancels; otherwise it returns an owned CF array of the chosen paths.
CFRetainPtr<CFArrayRef> KeyvaneController::copyPathsFromOpenPanel(SInt32 contextKind) {
    bool chooseFolders = contextKind == kFolderContextKind;
    NSRef<NSOpenPanel> panel = NSOpenPanel::openPanel();
    CFRetainPtr<CFStringRef> title =
        NSLocalizedString(chooseFolders ? CFSTR("Choose folder for context simulation")
                                        : CFSTR("Choose file for context simulation"),
                          nullptr);
    CFRetainPtr<CFStringRef> prompt = NSLocalizedString(CFSTR("Select"), nullptr);
    panel->setTitle(title.get());
    panel->setPrompt(prompt.get());
    panel->setCanChooseFiles(!chooseFolders);
    panel->setCanChooseDirectories(chooseFolders);
    panel->setAllowsMultipleSelection(false);
    if (panel->runModal() != NSModalResponseOK)
        return nullptr;

    // The panel's filenames are copied into a CF array so that setContextFromChosenPaths can take
    // a plain CFArrayRef.
    CFRetainPtr<CFMutableArrayRef> paths =
        adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    for (const CFRetainPtr<CFStringRef>& path : panel->filenames())
        CFArrayAppendValue(paths.get(), path.get());
    return paths;
}

// Tries the paths in order and keeps the first one that is a string, resolves, makes an alias and
// goes into a new one-item list, then returns true. A null array, an empty array or a run where
// every path fails returns false. Any kind other than the file kind is treated as a folder.
Boolean KeyvaneController::setContextFromChosenPaths(SInt32 contextKind, CFArrayRef paths) {
    if (!paths)
        return false;
    bool isFile = contextKind == kFileContextKind;
    AEDescOwner& context = isFile ? mAEFileContext : mAEFolderContext;
    for (CFIndex index = 0; index < CFArrayGetCount(paths); ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(paths, index);
        if (!element || CFGetTypeID(element) != CFStringGetTypeID())
            continue;
        auto path = static_cast<CFStringRef>(element);
        FSRef ref;
        if (!getFSRefFromPath(path, &ref))
            continue;
        AEDescOwner alias;
        if (createAliasDesc(&ref, alias.initializeInto()) != noErr)
            continue;
        context.reset();
        if (AECreateList(nullptr, 0, false, context.initializeInto()) != noErr)
            continue;
        if (AEPutDesc(context.get(), 0, alias.get()) != noErr)
            continue;
        // A chosen item is one item, whatever the multiple-selection check box says.
        (isFile ? mContextFilePath : mContextFolderPath) = path;
        if (NSTextField* field = isFile ? mFileContextField : mFolderContextField)
            field->setStringValue(path);
        return true;
    }
    return false;
}

// Any array from the panel is released when this call returns; a cancelled panel passes null and
// yields false.
Boolean KeyvaneController::showFileChoiceDialog() {
    return setContextFromChosenPaths(kFileContextKind, copyPathsFromOpenPanel(kFileContextKind).get());
}

Boolean KeyvaneController::showFolderChoiceDialog() {
    return setContextFromChosenPaths(kFolderContextKind, copyPathsFromOpenPanel(kFolderContextKind).get());
}

// The menu is refreshed only when a choice was applied and the sender is not the controller
// itself.
void KeyvaneController::chooseFile(const void* sender) {
    if (showFileChoiceDialog() && sender != this)
        menuNeedsUpdate(mFileItemsMenu);
}

void KeyvaneController::chooseFolder(const void* sender) {
    if (showFolderChoiceDialog() && sender != this)
        menuNeedsUpdate(mFolderItemsMenu);
}
