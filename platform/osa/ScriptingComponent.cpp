// ScriptingComponent.cpp - the OSA entry points: component instances, their script and value IDs, errors.
#include <OSA/OSA.h>

#include "osa/ScriptEngine.h"

#include <AE/AEDataModel.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>

// One open instance of the generic scripting component.
struct ComponentInstanceRecord {
    // Script IDs and value IDs share one numbering; the kind lets find refuse a value ID passed
    // where a script is expected, and the reverse.
    enum class Kind { script, value };
    struct Entry {
        Kind kind;
        // A registry reference in this instance's engine; only the engine's release frees it.
        int reference;
    };

    std::unique_ptr<osa::ScriptEngine> engine;
    std::map<OSAID, Entry> entries;
    // Starts at kOSANullScript, so the first ID handed out is the one after it.
    OSAID lastID = kOSANullScript;
    std::mutex lock; // one call at a time on an instance

    // Skips kOSANullScript and any ID still in use, so an ID still held is not reused even after
    // lastID wraps around. The map insertion can throw, and every caller then releases the
    // reference itself.
    OSAID add(Kind kind, int reference) {
        do
            ++lastID;
        while (lastID == kOSANullScript || entries.count(lastID));
        entries[lastID] = {kind, reference};
        return lastID;
    }
    // The returned pointer points into the map and stays valid only until that entry is erased.
    const Entry* find(OSAID id, Kind kind) const {
        auto found = entries.find(id);
        return found != entries.end() && found->second.kind == kind ? &found->second : nullptr;
    }
};

namespace {

// The open instances. A handle is looked up here before it is used, so a closed or made-up handle is
// refused instead of being dereferenced.
std::mutex gInstancesLock;
// Keyed by the record's own address, which is the handle OpenDefaultComponent returns.
std::map<ComponentInstance, std::shared_ptr<ComponentInstanceRecord>> gInstances;

// Returns a shared_ptr copy, so the record stays alive for the rest of a call even if
// CloseComponent removes it in the meantime.
std::shared_ptr<ComponentInstanceRecord> lookUp(ComponentInstance instance) {
    std::lock_guard<std::mutex> guard(gInstancesLock);
    auto found = gInstances.find(instance);
    return found == gInstances.end() ? nullptr : found->second;
}

// Largest script file read; a provider script is a few kilobytes.
constexpr long kLargestScriptFile = 16 * 1024 * 1024;

OSAError readWholeFile(const std::string& path, std::string* contents) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return errno == ENOENT ? OSAError(fnfErr) : OSAError(errOSASystemError);
    struct stat status;
    // S_ISREG turns away directories and devices, whose size in stat cannot be trusted for the
    // read below.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return errOSASystemError;
    }
    // An oversized file counts as bad data (errOSACorruptData), not as a system failure.
    if (status.st_size > kLargestScriptFile) {
        std::fclose(file);
        return errOSACorruptData;
    }
    contents->resize(static_cast<size_t>(status.st_size));
    size_t got = std::fread(contents->data(), 1, contents->size(), file);
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        return errOSASystemError;
    // The buffer was sized from fstat; resizing to the bytes actually read handles a file that
    // shrank in between.
    contents->resize(got);
    return noErr;
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/a/b/main.lua" gives "main.lua", which becomes the chunk name in error messages.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The UTF-8 bytes of a text or stored-script descriptor.
OSAError sourceTextOf(const AEDesc* desc, std::string* source) {
    if (!desc)
        return paramErr;
    AEDesc utf8 = {typeNull, nullptr};
    const AEDesc* text = desc;
    // Generic storage and UTF-8 text are read as raw bytes; Unicode text and typeChar are first
    // coerced to UTF-8, and any other type is refused.
    if (desc->descriptorType != typeOSAGenericStorage && desc->descriptorType != typeUTF8Text) {
        if (desc->descriptorType != typeUnicodeText && desc->descriptorType != typeChar)
            return errOSABadStorageType;
        if (AECoerceDesc(desc, typeUTF8Text, &utf8) != noErr)
            return errOSACorruptData;
        text = &utf8;
    }
    source->resize(static_cast<size_t>(AEGetDescDataSize(text)));
    // An empty descriptor skips AEGetDescData and yields empty source.
    OSErr status = source->empty() ? OSErr(noErr)
                                   : AEGetDescData(text, source->data(), static_cast<Size>(source->size()));
    // utf8 starts out as a null descriptor, so disposing it here also covers the path where no
    // coercion was made.
    AEDisposeDesc(&utf8);
    return status == noErr ? OSAError(noErr) : OSAError(errOSACorruptData);
}

OSAError compileInto(ComponentInstanceRecord& record, const std::string& source, const std::string& name,
                     OSAID* resultingScriptID) {
    int reference = osa::ScriptEngine::kNoValue;
    OSAError status = record.engine->compile(source, name, &reference);
    if (status != noErr)
        return status;
    try {
        *resultingScriptID = record.add(ComponentInstanceRecord::Kind::script, reference);
    } catch (...) {
        record.engine->release(reference);
        return errOSASystemError;
    }
    return noErr;
}

// Descriptor of the text in the desired text type (typeWildCard: Unicode text).
OSAError textDescriptor(const std::string& text, DescType desiredType, AEDesc* result) {
    AEDesc utf8 = {typeNull, nullptr};
    OSErr status = AECreateDesc(typeUTF8Text, text.data(), static_cast<Size>(text.size()), &utf8);
    if (status != noErr)
        return status;
    DescType wanted = desiredType == typeWildCard ? DescType(typeUnicodeText) : desiredType;
    if (wanted == typeUTF8Text) {
        *result = utf8;
        return noErr;
    }
    status = AECoerceDesc(&utf8, wanted, result);
    AEDisposeDesc(&utf8);
    // Any coercion failure is reported as errOSACantCoerce, whatever AECoerceDesc returned.
    return status == noErr ? OSAError(noErr) : OSAError(errOSACantCoerce);
}

} // namespace

extern "C" {

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
    // A subtype of 0 is accepted as well as the generic scripting subtype.
    if (componentType != kOSAComponentType ||
        (componentSubType != kOSAGenericScriptingComponentSubtype && componentSubType != 0))
        return nullptr;
    try {
        auto record = std::make_shared<ComponentInstanceRecord>();
        record->engine = osa::ScriptEngine::create();
        if (!record->engine)
            return nullptr;
        std::lock_guard<std::mutex> guard(gInstancesLock);
        // The instance is registered only once its engine exists, so a handle in the map always
        // has a working engine.
        gInstances[record.get()] = record;
        return record.get();
    } catch (...) {
        return nullptr;
    }
}

OSErr CloseComponent(ComponentInstance componentInstance) {
    std::shared_ptr<ComponentInstanceRecord> record;
    {
        std::lock_guard<std::mutex> guard(gInstancesLock);
        auto found = gInstances.find(componentInstance);
        if (found == gInstances.end())
            return badComponentInstance;
        // Removing the handle first makes every later call on it return badComponentInstance.
        record = std::move(found->second);
        gInstances.erase(found);
    }
    // A call still running on another thread keeps the record until it returns.
    std::lock_guard<std::mutex> guard(record->lock);
    return noErr;
}

OSAError OSALoadFile(ComponentInstance scriptingComponent, const FSRef* scriptFile, Boolean* storable,
                     SInt32 modeFlags, OSAID* resultingScriptID) {
    (void)modeFlags;
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    if (!scriptFile || !resultingScriptID)
        return paramErr;
    *resultingScriptID = kOSANullScript;
    std::lock_guard<std::mutex> guard(record->lock);
    try {
        // FSRefMakePath writes a NUL-terminated path into this buffer, and the string is then cut
        // at the first NUL.
        std::string path(PATH_MAX * 4, '\0');
        OSStatus status = FSRefMakePath(scriptFile, reinterpret_cast<UInt8*>(path.data()),
                                        static_cast<UInt32>(path.size()));
        if (status != noErr)
            return static_cast<OSAError>(status);
        path.resize(path.find('\0'));
        std::string source;
        OSAError readStatus = readWholeFile(path, &source);
        if (readStatus != noErr)
            return readStatus;
        OSAError compiled = compileInto(*record, source, fileNameOf(path), resultingScriptID);
        // *storable is set only when the script compiled and got an ID.
        if (compiled == noErr && storable)
            *storable = true;
        return compiled;
    } catch (...) {
        return errOSASystemError;
    }
}

OSAError OSALoad(ComponentInstance scriptingComponent, const AEDesc* scriptData, SInt32 modeFlags,
                 OSAID* resultingScriptID) {
    (void)modeFlags;
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    if (!scriptData || !resultingScriptID)
        return paramErr;
    *resultingScriptID = kOSANullScript;
    std::lock_guard<std::mutex> guard(record->lock);
    try {
        std::string source;
        OSAError status = sourceTextOf(scriptData, &source);
        if (status != noErr)
            return status;
        // Descriptor source has no file name, so its error messages read "script:line: ...".
        return compileInto(*record, source, "script", resultingScriptID);
    } catch (...) {
        return errOSASystemError;
    }
}

OSAError OSACompile(ComponentInstance scriptingComponent, const AEDesc* sourceData, SInt32 modeFlags,
                    OSAID* previousAndResultingScriptID) {
    (void)modeFlags;
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    if (!sourceData || !previousAndResultingScriptID)
        return paramErr;
    std::lock_guard<std::mutex> guard(record->lock);
    try {
        OSAID previous = *previousAndResultingScriptID;
        const auto* replaced = record->find(previous, ComponentInstanceRecord::Kind::script);
        // A null ID asks for a new script; an ID that is unknown or names a value is refused
        // before any compiling.
        if (previous != kOSANullScript && !replaced)
            return errOSAInvalidID;
        std::string source;
        OSAError status = sourceTextOf(sourceData, &source);
        if (status != noErr)
            return status;
        int reference = osa::ScriptEngine::kNoValue;
        // The new source is compiled before anything is released, so a compile error leaves the
        // previous script under its ID untouched.
        status = record->engine->compile(source, "script", &reference);
        if (status != noErr)
            return status;
        if (replaced) {
            record->engine->release(replaced->reference);
            // The replaced script keeps its ID and only its reference changes.
            record->entries[previous].reference = reference;
            return noErr;
        }
        *previousAndResultingScriptID = record->add(ComponentInstanceRecord::Kind::script, reference);
        return noErr;
    } catch (...) {
        return errOSASystemError;
    }
}

OSAError OSAExecute(ComponentInstance scriptingComponent, OSAID compiledScriptID, OSAID contextID,
                    SInt32 modeFlags, OSAID* resultingScriptValueID) {
    (void)modeFlags;
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    if (!resultingScriptValueID)
        return paramErr;
    *resultingScriptValueID = kOSANullScript;
    std::lock_guard<std::mutex> guard(record->lock);
    try {
        const auto* script = record->find(compiledScriptID, ComponentInstanceRecord::Kind::script);
        // Every run has its own fresh globals; there are no context objects to run in.
        if (!script || contextID != kOSANullScript)
            return errOSAInvalidID;
        int value = osa::ScriptEngine::kNoValue;
        OSAError status = record->engine->execute(script->reference, &value);
        // A script that returns nothing or nil succeeds with a null value ID and adds no entry.
        if (status != noErr || value == osa::ScriptEngine::kNoValue)
            return status;
        try {
            *resultingScriptValueID = record->add(ComponentInstanceRecord::Kind::value, value);
        } catch (...) {
            record->engine->release(value);
            return errOSASystemError;
        }
        return noErr;
    } catch (...) {
        return errOSASystemError;
    }
}

OSAError OSADisplay(ComponentInstance scriptingComponent, OSAID scriptValueID, DescType desiredType,
                    SInt32 modeFlags, AEDesc* resultingText) {
    (void)modeFlags;
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    if (!resultingText)
        return paramErr;
    *resultingText = {typeNull, nullptr};
    std::lock_guard<std::mutex> guard(record->lock);
    try {
        // Only value IDs can be displayed; a script ID gives errOSAInvalidID.
        const auto* value = record->find(scriptValueID, ComponentInstanceRecord::Kind::value);
        if (!value)
            return errOSAInvalidID;
        std::string text;
        OSAError status = record->engine->displayTextOf(value->reference, &text);
        if (status != noErr)
            return status;
        return textDescriptor(text, desiredType, resultingText);
    } catch (...) {
        return errOSASystemError;
    }
}

OSAError OSACoerceToDesc(ComponentInstance scriptingComponent, OSAID scriptValueID, DescType desiredType,
                         SInt32 modeFlags, AEDesc* result) {
    (void)modeFlags;
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    if (!result)
        return paramErr;
    *result = {typeNull, nullptr};
    std::lock_guard<std::mutex> guard(record->lock);
    try {
        const auto* value = record->find(scriptValueID, ComponentInstanceRecord::Kind::value);
        if (!value)
            return errOSAInvalidID;
        AEDesc natural = {typeNull, nullptr};
        OSAError status = record->engine->descriptorOf(value->reference, &natural);
        if (status != noErr)
            return status;
        // When no coercion is needed, the natural descriptor goes to the caller as it is, and the
        // caller disposes it.
        if (desiredType == typeWildCard || desiredType == natural.descriptorType) {
            *result = natural;
            return noErr;
        }
        OSErr coerced = AECoerceDesc(&natural, desiredType, result);
        AEDisposeDesc(&natural);
        if (coerced != noErr) {
            *result = {typeNull, nullptr};
            return errOSACantCoerce;
        }
        return noErr;
    } catch (...) {
        return errOSASystemError;
    }
}

OSAError OSAScriptError(ComponentInstance scriptingComponent, OSType selector, DescType desiredType,
                        AEDesc* resultingErrorDescription) {
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    if (!resultingErrorDescription)
        return paramErr;
    *resultingErrorDescription = {typeNull, nullptr};
    std::lock_guard<std::mutex> guard(record->lock);
    try {
        // The last error is never cleared on success, so it describes the most recent failure on
        // this instance, even after later calls succeed.
        const osa::ScriptError& error = record->engine->lastError();
        switch (selector) {
        case kOSAErrorNumber: {
            // Copied to an SInt32 so it has an address to give to the descriptor calls.
            SInt32 number = error.number;
            if (desiredType == typeWildCard || desiredType == typeSInt32)
                return AECreateDesc(typeSInt32, &number, sizeof number, resultingErrorDescription);
            OSErr status =
                AECoercePtr(typeSInt32, &number, sizeof number, desiredType, resultingErrorDescription);
            // A number that cannot be coerced to desiredType is reported as errOSACantCoerce.
            return status == noErr ? OSAError(noErr) : OSAError(errOSACantCoerce);
        }
        case kOSAErrorMessage:
            return textDescriptor(error.message, desiredType, resultingErrorDescription);
        case kOSAErrorBriefMessage:
            return textDescriptor(error.briefMessage, desiredType, resultingErrorDescription);
        default:
            return errOSABadSelector;
        }
    } catch (...) {
        return errOSASystemError;
    }
}

OSAError OSADispose(ComponentInstance scriptingComponent, OSAID scriptID) {
    auto record = lookUp(scriptingComponent);
    if (!record)
        return badComponentInstance;
    // Disposing the null ID succeeds without taking the instance lock.
    if (scriptID == kOSANullScript)
        return noErr;
    std::lock_guard<std::mutex> guard(record->lock);
    auto found = record->entries.find(scriptID);
    if (found == record->entries.end())
        return errOSAInvalidID;
    // Scripts and values are disposed alike: the registry reference is released before the ID is
    // forgotten.
    record->engine->release(found->second.reference);
    record->entries.erase(found);
    return noErr;
}

} // extern "C"
