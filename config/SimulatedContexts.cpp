// SimulatedContexts.cpp - the text, file and folder contexts the item menus are built for, from their fields
// or an open panel.
#include "KeyvaneController.h"

#include <AEText.h>

#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSOpenPanel.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTextField.h>
#include <Carbon/Aliases.h>
#include <Carbon/MacMemory.h>

namespace {

void resetToNullDescriptor(AEDesc* desc) {
    if (desc->descriptorType != typeNull || desc->dataHandle)
        AEDisposeDesc(desc);
    AEInitializeDesc(desc);
}

} // namespace

Boolean KeyvaneController::getFSRefFromPath(CFStringRef path, FSRef* ref) {
    if (!path || !ref)
        return false;
    CFRetainPtr<CFURLRef> url =
        adoptCF(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, false));
    return url && CFURLGetFSRef(url.get(), ref);
}

OSErr KeyvaneController::createAliasDesc(const FSRef* ref, AEDesc* alias) {
    if (!ref || !alias)
        return paramErr;
    AliasHandle aliasHandle = nullptr;
    OSErr err = FSNewAlias(nullptr, ref, &aliasHandle);
    if (err != noErr)
        return err;
    if (!aliasHandle)
        return paramErr;
    auto bytes = reinterpret_cast<Handle>(aliasHandle);
    HLock(bytes);
    err = AECreateDesc(typeAlias, *bytes, GetHandleSize(bytes), alias);
    HUnlock(bytes);
    DisposeHandle(bytes);
    return err;
}

void KeyvaneController::setContextInfo(NSInteger senderTag) {
    contextChanged(static_cast<SInt32>(senderTag));
}

void KeyvaneController::contextChanged(SInt32 contextKind) {
    NSMenu* menuToRefresh = nullptr;
    if (contextKind == kTextContextKind) {
        mContextText = mTextContextField ? mTextContextField->stringValue() : nullptr;
        resetToNullDescriptor(&mAETextContext);
        // On failure the plug-ins are asked with the null descriptor.
        CreateUniTextDescFromCFString(mContextText.get(), &mAETextContext);
        menuToRefresh = mTextItemsMenu;
    } else if (contextKind == kFileContextKind || contextKind == kFolderContextKind) {
        bool isFile = contextKind == kFileContextKind;
        NSTextField* field = isFile ? mFileContextField : mFolderContextField;
        CFRetainPtr<CFStringRef>& path = isFile ? mContextFilePath : mContextFolderPath;
        NSButton* multipleSelection = isFile ? mFileMultipleSelection : mFolderMultipleSelection;
        AEDesc* context = isFile ? &mAEFileContext : &mAEFolderContext;

        path = field ? field->stringValue() : nullptr;
        // A path that names nothing leaves the previous context in force.
        FSRef ref;
        if (!getFSRefFromPath(path.get(), &ref))
            return;
        bool twoItems = multipleSelection && multipleSelection->state() == NSOnState;
        AEDesc alias = {typeNull, nullptr};
        if (createAliasDesc(&ref, &alias) != noErr)
            return;
        resetToNullDescriptor(context);
        if (AECreateList(nullptr, 0, false, context) == noErr) {
            AEPutDesc(context, 0, &alias);
            if (twoItems)
                AEPutDesc(context, 0, &alias);
        }
        AEDisposeDesc(&alias);
        menuToRefresh = isFile ? mFileItemsMenu : mFolderItemsMenu;
    } else {
        return;
    }
    menuNeedsUpdate(menuToRefresh);

    // The button shows the first command of the new context rather than a blank label.
    NSPopUpButton* popup = contextKind == kTextContextKind   ? mTextItemsPopup
                           : contextKind == kFileContextKind ? mFileItemsPopup
                                                             : mFolderItemsPopup;
    if (popup && popup->menu() == menuToRefresh) {
        popup->selectItemAtIndex(menuToRefresh && menuToRefresh->numberOfItems() > 0 ? 0 : -1);
        popup->synchronizeTitleAndSelectedItem();
    }
}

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

    CFRetainPtr<CFMutableArrayRef> paths =
        adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    for (const CFRetainPtr<CFStringRef>& path : panel->filenames())
        CFArrayAppendValue(paths.get(), path.get());
    return paths;
}

Boolean KeyvaneController::setContextFromChosenPaths(SInt32 contextKind, CFArrayRef paths) {
    if (!paths)
        return false;
    bool isFile = contextKind == kFileContextKind;
    AEDesc* context = isFile ? &mAEFileContext : &mAEFolderContext;
    for (CFIndex index = 0; index < CFArrayGetCount(paths); ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(paths, index);
        if (!element || CFGetTypeID(element) != CFStringGetTypeID())
            continue;
        auto path = static_cast<CFStringRef>(element);
        FSRef ref;
        if (!getFSRefFromPath(path, &ref))
            continue;
        AEDesc alias = {typeNull, nullptr};
        if (createAliasDesc(&ref, &alias) != noErr)
            continue;
        resetToNullDescriptor(context);
        if (AECreateList(nullptr, 0, false, context) != noErr) {
            AEDisposeDesc(&alias);
            continue;
        }
        OSErr appended = AEPutDesc(context, 0, &alias);
        AEDisposeDesc(&alias);
        if (appended != noErr)
            continue;
        // A chosen item is one item, whatever the multiple-selection check box says.
        (isFile ? mContextFilePath : mContextFolderPath) = path;
        if (NSTextField* field = isFile ? mFileContextField : mFolderContextField)
            field->setStringValue(path);
        return true;
    }
    return false;
}

Boolean KeyvaneController::showFileChoiceDialog() {
    return setContextFromChosenPaths(kFileContextKind, copyPathsFromOpenPanel(kFileContextKind).get());
}

Boolean KeyvaneController::showFolderChoiceDialog() {
    return setContextFromChosenPaths(kFolderContextKind, copyPathsFromOpenPanel(kFolderContextKind).get());
}

void KeyvaneController::chooseFile(const void* sender) {
    if (showFileChoiceDialog() && sender != this)
        menuNeedsUpdate(mFileItemsMenu);
}

void KeyvaneController::chooseFolder(const void* sender) {
    if (showFolderChoiceDialog() && sender != this)
        menuNeedsUpdate(mFolderItemsMenu);
}
