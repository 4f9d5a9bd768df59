// SelectionAnswer.cpp - the get-data handler that answers Finder's selection query from a file manager.
#include "SelectionAnswer.h"

#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>

#include <sys/stat.h>

#include <memory>
#include <utility>

namespace filemanagers {

namespace {

// Finder's codes: its properties and the classes of its items.
constexpr DescType kSelectionProperty = 'sele';
constexpr DescType kInsertionLocationProperty = 'pins';
constexpr DescType kDocumentFileClass = 'docf';
constexpr DescType kFolderClass = 'cfol';

// Disposes of a descriptor when the handler returns.
struct OwnedDesc {
    // Starts as a null descriptor, so disposing one that was never filled does nothing.
    AEDesc desc{typeNull, nullptr};
    OwnedDesc() = default;
    OwnedDesc(const OwnedDesc&) = delete;
    OwnedDesc& operator=(const OwnedDesc&) = delete;
    ~OwnedDesc() { AEDisposeDesc(&desc); }
};

// The class of an existing local item; nothing for a path that is gone or not absolute.
std::optional<DescType> itemClass(const std::string& path) {
    // Only absolute paths are checked; stat follows links, so a link to a folder counts as a
    // folder.
    struct stat info {};
    if (path.empty() || path.front() != '/' || stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return S_ISDIR(info.st_mode) ? kFolderClass : kDocumentFileClass;
}

// Builds the specifier "item of class itemClass named path" with the null descriptor (the
// application) as container and the UTF-8 path as the name key. This is the shape AnswerGetData's
// by-name branch reads back.
OSErr makeItemSpecifier(DescType itemClass, const std::string& path, AEDesc* specifier) {
    OwnedDesc application, name;
    OSErr status = AECreateDesc(typeUTF8Text, path.data(), static_cast<Size>(path.size()), &name.desc);
    if (status == noErr)
        status = CreateObjSpecifier(itemClass, &application.desc, formName, &name.desc, false, specifier);
    return status;
}

// Lists specifiers for the selected paths that still exist. After a failure, status stays
// non-zero, every later path is skipped, and that error is returned. Example: for the selection
// [/a, /gone, /b] where /gone was deleted, the list holds two items.
OSErr answerSelection(const ShownItems& shown, AppleEvent* reply) {
    OwnedDesc list;
    OSErr status = AECreateList(nullptr, 0, false, &list.desc);
    for (const std::string& path : shown.selectedPaths) {
        std::optional<DescType> type = itemClass(path);
        if (!type || status != noErr)
            continue; // an item that is not a local file has no alias: left out, like Finder's failures
        OwnedDesc item;
        status = makeItemSpecifier(*type, path, &item.desc);
        if (status == noErr)
            status = AEPutDesc(&list.desc, 0, &item.desc);
    }
    if (status != noErr)
        return status;
    // A selection of which nothing can be given is not "nothing selected": the folder would be wrong.
    long count = 0;
    // Example: a selection of only deleted files counts 0 and gives errAENoSuchObject, while an
    // empty selection answers with an empty list.
    if (!shown.selectedPaths.empty() && AECountItems(&list.desc, &count) == noErr && count == 0)
        return errAENoSuchObject;
    return AEPutParamDesc(reply, keyDirectObject, &list.desc);
}

// Answers only when the window's folder path exists and is a directory; an empty path, as for a
// non-local folder, fails the check.
OSErr answerInsertionLocation(const ShownItems& shown, AppleEvent* reply) {
    if (itemClass(shown.folderPath) != kFolderClass)
        return errAENoSuchObject;
    OwnedDesc location;
    OSErr status = makeItemSpecifier(kFolderClass, shown.folderPath, &location.desc);
    return status == noErr ? AEPutParamDesc(reply, keyDirectObject, &location.desc) : status;
}

// Gives the item at path as alias data only when the event asks for the result as typeAlias.
// requested stays typeNull when that parameter is absent, and any other type gives
// errAECoercionFail.
OSErr answerAlias(const AppleEvent* event, const std::string& path, AppleEvent* reply) {
    DescType requested = typeNull;
    AEGetParamPtr(event, keyAERequestedType, typeType, nullptr, &requested, sizeof requested, nullptr);
    if (requested != typeAlias)
        return errAECoercionFail;
    FSRef ref;
    if (!itemClass(path) ||
        FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
        return errAENoSuchObject;
    AliasHandle alias = nullptr;
    OSErr status = FSNewAlias(nullptr, &ref, &alias);
    if (status != noErr)
        return status;
    auto bytes = reinterpret_cast<Handle>(alias);
    // From here on, the holder disposes the alias handle on every return.
    std::unique_ptr<char*, void (*)(Handle)> holder(bytes, [](Handle handle) { DisposeHandle(handle); });
    // Locking keeps the handle's block in place while AEPutParamPtr copies from *bytes.
    HLock(bytes);
    status = AEPutParamPtr(reply, keyDirectObject, typeAlias, *bytes, GetHandleSize(bytes));
    HUnlock(bytes);
    return status;
}

// Copies a fixed-size key of the record, coerced to type, into value; true only on noErr.
template <typename T> bool readKey(const AEDesc* record, AEKeyword key, DescType type, T& value) {
    return AEGetKeyPtr(record, key, type, nullptr, &value, sizeof value, nullptr) == noErr;
}

// The UTF-8 key of a by-name specifier, at most a path's length.
std::optional<std::string> nameKey(const AEDesc* specifier) {
    Size size = 0;
    DescType type = typeNull;
    // The size check rejects key data over 4096 bytes before anything is copied.
    if (AESizeOfKeyDesc(specifier, keyAEKeyData, &type, &size) != noErr || size < 0 || size > 4096)
        return std::nullopt;
    OwnedDesc text;
    if (AEGetKeyDesc(specifier, keyAEKeyData, typeUTF8Text, &text.desc) != noErr)
        return std::nullopt;
    // The string's length comes from the descriptor coerced to UTF-8, whose size can differ from
    // the size checked above.
    std::string name(static_cast<size_t>(AEGetDescDataSize(&text.desc)), '\0');
    AEGetDescData(&text.desc, name.data(), static_cast<Size>(name.size()));
    return name;
}

// refcon is the address of the static ShownItemsSource stored by InstallSelectionAnswer.
OSErr handleGetData(const AppleEvent* event, AppleEvent* reply, SRefCon refcon) {
    return AnswerGetData(*static_cast<const ShownItemsSource*>(refcon), event, reply);
}

} // namespace

// Accepts only a direct object that is an object specifier with a null container, so only
// top-level requests pass. A document file or folder by name is answered with its alias. A
// property by ID is answered only for the selection or the insertion location, taken from the
// source's window.
OSErr AnswerGetData(const ShownItemsSource& source, const AppleEvent* event, AppleEvent* reply) {
    OwnedDesc specifier;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &specifier.desc) != noErr ||
        specifier.desc.descriptorType != typeObjectSpecifier)
        return errAENotAnObjSpec;
    DescType wanted = 0, form = 0;
    OwnedDesc container;
    if (!readKey(&specifier.desc, keyAEDesiredClass, typeType, wanted) ||
        !readKey(&specifier.desc, keyAEKeyForm, typeEnumerated, form) ||
        AEGetKeyDesc(&specifier.desc, keyAEContainer, typeWildCard, &container.desc) != noErr ||
        container.desc.descriptorType != typeNull)
        return errAENoSuchObject;

    if ((wanted == kDocumentFileClass || wanted == kFolderClass) && form == formName) {
        std::optional<std::string> path = nameKey(&specifier.desc);
        return path ? answerAlias(event, *path, reply) : OSErr(errAENoSuchObject);
    }
    if (wanted != cProperty || form != formPropertyID)
        return errAENoSuchObject;
    DescType property = 0;
    if (!readKey(&specifier.desc, keyAEKeyData, typeType, property) ||
        (property != kSelectionProperty && property != kInsertionLocationProperty))
        return errAENoSuchObject;
    // Runs after every check of the request, so a malformed request still gets its error even when
    // no reply is expected.
    if (!reply || reply->descriptorType != typeAppleEvent)
        return noErr; // nobody waits for the answer
    // An empty source function is treated the same as having no window to report.
    std::optional<ShownItems> shown = source ? source() : std::nullopt;
    if (!shown)
        return errAENoSuchObject;
    return property == kSelectionProperty ? answerSelection(*shown, reply)
                                          : answerInsertionLocation(*shown, reply);
}

// Keeps the source in a function-local static and passes its address as the handler's refcon.
// Calling this again replaces the source the handler reads and installs the handler in the
// application's table (false) once more.
OSErr InstallSelectionAnswer(ShownItemsSource source) {
    // Lives as long as the process: the handler may be called until it ends.
    static ShownItemsSource installed;
    installed = std::move(source);
    return AEInstallEventHandler(kAECoreSuite, kAEGetData, NewAEEventHandlerUPP(handleGetData), &installed,
                                 false);
}

} // namespace filemanagers
