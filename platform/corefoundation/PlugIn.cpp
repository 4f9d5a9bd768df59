// PlugIn.cpp - CFPlugIn: factories and types from Info.plist or code, and making instances through them.
#include "corefoundation/BundleObject.h"
#include "corefoundation/CFInternal.h"

#include <CoreFoundation/CFPlugIn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

extern "C" {
// The Info.plist key names for plug-ins; only CFPlugInFactories and CFPlugInTypes are looked up in
// this file.
const CFStringRef kCFPlugInDynamicRegistrationKey = CFSTR("CFPlugInDynamicRegistration");
const CFStringRef kCFPlugInDynamicRegisterFunctionKey = CFSTR("CFPlugInDynamicRegisterFunction");
const CFStringRef kCFPlugInUnloadFunctionKey = CFSTR("CFPlugInUnloadFunction");
const CFStringRef kCFPlugInFactoriesKey = CFSTR("CFPlugInFactories");
const CFStringRef kCFPlugInTypesKey = CFSTR("CFPlugInTypes");
}

namespace {

using UUIDKey = std::array<UInt8, 16>;

// The 16 raw bytes of the UUID serve as the map key throughout the registry, so two CFUUID objects
// with equal bytes meet at one entry.
UUIDKey keyOf(CFUUIDRef uuid) {
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    UUIDKey key;
    static_assert(sizeof bytes == sizeof key);
    std::memcpy(key.data(), &bytes, sizeof key);
    return key;
}

// Parses a UUID string as Info.plist holds it. Answers std::nullopt for a null pointer, a value
// that is not a string, or text CFUUIDCreateFromString rejects, which lets callers skip malformed
// entries.
std::optional<UUIDKey> keyOf(CFTypeRef string) {
    if (!string || CFGetTypeID(string) != CFStringGetTypeID())
        return std::nullopt;
    CFUUIDRef uuid = CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(string));
    if (!uuid)
        return std::nullopt;
    UUIDKey key = keyOf(uuid);
    CFRelease(uuid);
    return key;
}

// Returns a new CFUUID (+1) that the caller releases.
CFUUIDRef createUUID(const UUIDKey& key) {
    CFUUIDBytes bytes;
    std::memcpy(&bytes, key.data(), sizeof bytes);
    return CFUUIDCreateFromUUIDBytes(nullptr, bytes);
}

// The text form of the key, used only in log messages.
std::string textOf(const UUIDKey& key) {
    CFUUIDRef uuid = createUUID(key);
    CFStringRef text = CFUUIDCreateString(nullptr, uuid);
    std::string result = cf::utf8(text);
    CFRelease(text);
    CFRelease(uuid);
    return result;
}

// One way to make instances for a factory UUID: a function of a plug-in's code named in its
// Info.plist (or registered by name), or a function registered directly.
struct Registration {
    // Null for a function registered with CFPlugInRegisterFactoryFunction. Otherwise it is the
    // bundle whose code is loaded and searched for functionName when an instance is made.
    __CFBundle* plugIn = nullptr;
    std::string functionName;
    // When set, it is called directly and functionName is not used.
    CFPlugInFactoryFunction function = nullptr;
    // The types this registration can make. CFPlugInInstanceCreate skips registrations whose list
    // lacks the requested type, so one with an empty list makes nothing.
    std::vector<UUIDKey> types;

    bool makes(const UUIDKey& type) const {
        return std::find(types.begin(), types.end(), type) != types.end();
    }
};

// A plug-in's types as its Info.plist lists them: type -> factories, in file order.
using TypeTable = std::vector<std::pair<UUIDKey, std::vector<UUIDKey>>>;

struct PlugInRegistry {
    // Guards every other member; each public call below holds it for all of its registry access.
    std::mutex mutex;
    // Several plug-ins may carry the same factory (copies in two domains): the front registration is
    // the one used, and naming a plug-in in CFPlugInCreate brings its own to the front.
    std::map<UUIDKey, std::vector<Registration>> factories;
    // (type, factory) in the order they were registered, for the search over every plug-in.
    std::vector<std::pair<UUIDKey, UUIDKey>> typeEntries;
    // Per-plug-in type tables for CFPlugInFindFactoriesForPlugInTypeInPlugIn. A bundle's presence
    // here means its Info.plist has already been read.
    std::map<const __CFBundle*, TypeTable> plugIns;
    // Kept by CFPlugInAddInstanceForFactory and CFPlugInRemoveInstanceForFactory; nothing else in
    // this file reads them.
    std::map<UUIDKey, long> instanceCounts;
};

PlugInRegistry& registry() {
    static PlugInRegistry* instance = new PlugInRegistry; // never destroyed: plug-ins stay loaded
    return *instance;
}

// Every message carries the CFPlugInInstanceCreate prefix because that function is the only
// caller.
void log(const std::string& cause) {
    std::fprintf(stderr, "CFPlugInInstanceCreate: %s\n", cause.c_str());
}

// The newest registration goes first, so CFPlugInInstanceCreate tries it before older ones for the
// same factory.
void addFront(PlugInRegistry& plugIns, const UUIDKey& factory, Registration registration) {
    auto& list = plugIns.factories[factory];
    list.insert(list.begin(), std::move(registration));
}

// For each factory, moves this plug-in's first registration to the front and keeps the rest in
// order: [A, B, P, C] becomes [P, A, B, C]. A list without one, or with it already first, is
// untouched.
void bringToFront(PlugInRegistry& plugIns, const __CFBundle* plugIn) {
    for (auto& [factory, list] : plugIns.factories) {
        auto own = std::find_if(list.begin(), list.end(),
                                [plugIn](const Registration& r) { return r.plugIn == plugIn; });
        if (own != list.end() && own != list.begin())
            std::rotate(list.begin(), own, own + 1);
    }
}

// Key/value pairs of a dictionary, not retained. Empty for a null or non-dictionary value, so a
// missing or wrongly typed Info.plist entry reads as having no entries.
std::vector<std::pair<CFTypeRef, CFTypeRef>> entriesOf(CFTypeRef dictionary) {
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
    if (!dictionary || CFGetTypeID(dictionary) != CFDictionaryGetTypeID())
        return entries;
    auto dict = static_cast<CFDictionaryRef>(dictionary);
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
        entries.emplace_back(keys[i], values[i]);
    return entries;
}

// Reads CFPlugInFactories and CFPlugInTypes; malformed entries (a key that is not a UUID, a function
// name that is not a string, a type listing an unknown factory) are left out.
void registerFromInfoPlist(PlugInRegistry& plugIns, __CFBundle* plugIn) {
    // Maps factory UUID to function name; a later key parsing to the same UUID overwrites an
    // earlier one.
    CFDictionaryRef info = plugIn->infoDictionary.get();
    std::map<UUIDKey, std::string> functionNames;
    for (auto [key, value] : entriesOf(CFDictionaryGetValue(info, kCFPlugInFactoriesKey))) {
        auto factory = keyOf(key);
        if (factory && value && CFGetTypeID(value) == CFStringGetTypeID())
            functionNames[*factory] = cf::utf8(static_cast<CFStringRef>(value));
    }
    TypeTable table;
    std::map<UUIDKey, std::vector<UUIDKey>> typesOfFactory;
    for (auto [key, value] : entriesOf(CFDictionaryGetValue(info, kCFPlugInTypesKey))) {
        auto type = keyOf(key);
        // A type whose key is not a UUID or whose value is not an array is dropped along with all
        // its factories.
        if (!type || !value || CFGetTypeID(value) != CFArrayGetTypeID())
            continue;
        auto array = static_cast<CFArrayRef>(value);
        std::vector<UUIDKey> factories;
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            auto factory = keyOf(CFArrayGetValueAtIndex(array, i));
            // A factory absent from CFPlugInFactories has no function to call, so it is not listed
            // under the type.
            if (!factory || !functionNames.count(*factory))
                continue;
            // Duplicates are removed only in the table; typesOfFactory and typeEntries get one
            // entry per listing.
            if (std::find(factories.begin(), factories.end(), *factory) == factories.end())
                factories.push_back(*factory);
            typesOfFactory[*factory].push_back(*type);
            plugIns.typeEntries.emplace_back(*type, *factory);
        }
        table.emplace_back(*type, std::move(factories));
    }
    // Every named factory is registered, including one that no type lists. Its empty type list
    // means it makes nothing until CFPlugInRegisterPlugInType adds one.
    for (auto& [factory, name] : functionNames)
        addFront(plugIns, factory, Registration{plugIn, name, nullptr, typesOfFactory[factory]});
    plugIns.plugIns.emplace(plugIn, std::move(table));
}

CFArrayRef createUUIDArray(const std::vector<UUIDKey>& keys) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const UUIDKey& key : keys) {
        CFUUIDRef uuid = createUUID(key);
        CFArrayAppendValue(array, uuid);
        CFRelease(uuid);
    }
    return array;
}

void appendUnique(std::vector<UUIDKey>& list, const UUIDKey& key) {
    if (std::find(list.begin(), list.end(), key) == list.end())
        list.push_back(key);
}

} // namespace

extern "C" {

CFTypeID CFPlugInGetTypeID(void) {
    return cf::kBundleTypeID;
} // a plug-in is its bundle

CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL) {
    CFBundleRef bundle = CFBundleCreate(allocator, plugInURL);
    if (!bundle)
        return nullptr;
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    if (plugIns.plugIns.count(bundle))
        bringToFront(plugIns, bundle);
    else
        registerFromInfoPlist(plugIns, bundle);
    return bundle;
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) {
    return cf::isType(plugIn, cf::kBundleTypeID) ? plugIn : nullptr;
}

void CFPlugInSetLoadOnDemand(CFPlugInRef, Boolean) {}

Boolean CFPlugInIsLoadOnDemand(CFPlugInRef plugIn) {
    // Answers true for any bundle and false for anything else.
    return cf::isType(plugIn, cf::kBundleTypeID);
}

// Returns factories in the order their types were registered, each once, skipping factories with
// no entry left in factories. When nothing matches it returns an empty array rather than NULL; the
// caller owns the array.
CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID) {
    if (!typeUUID)
        return nullptr;
    UUIDKey type = keyOf(typeUUID);
    std::vector<UUIDKey> found;
    PlugInRegistry& plugIns = registry();
    {
        std::lock_guard lock(plugIns.mutex);
        for (const auto& [entryType, factory] : plugIns.typeEntries) {
            if (entryType == type && plugIns.factories.count(factory))
                appendUnique(found, factory);
        }
    }
    return createUUIDArray(found);
}

// Looks only at the table built from the plug-in's Info.plist, so types added with
// CFPlugInRegisterPlugInType do not appear. Returns an empty array for a bundle never registered.
CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn) {
    if (!typeUUID || !cf::isType(plugIn, cf::kBundleTypeID))
        return nullptr;
    UUIDKey type = keyOf(typeUUID);
    std::vector<UUIDKey> found;
    PlugInRegistry& plugIns = registry();
    {
        std::lock_guard lock(plugIns.mutex);
        auto table = plugIns.plugIns.find(plugIn);
        if (table != plugIns.plugIns.end()) {
            for (const auto& [entryType, factories] : table->second) {
                if (entryType != type)
                    continue;
                for (const UUIDKey& factory : factories)
                    appendUnique(found, factory);
            }
        }
    }
    return createUUIDArray(found);
}

void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    if (!factoryUUID || !typeUUID) {
        log("called with a NULL factory or type");
        return nullptr;
    }
    UUIDKey factory = keyOf(factoryUUID);
    UUIDKey type = keyOf(typeUUID);
    // A copy, so the lock can be released before the factory function runs.
    Registration chosen;
    {
        PlugInRegistry& plugIns = registry();
        std::lock_guard lock(plugIns.mutex);
        auto found = plugIns.factories.find(factory);
        if (found == plugIns.factories.end() || found->second.empty()) {
            log("no factory " + textOf(factory) + " is registered");
            return nullptr;
        }
        // Takes the first registration from the front that makes the type, so an older
        // registration serves when the front one lacks it.
        auto maker =
            std::find_if(found->second.begin(), found->second.end(),
                         [&type](const Registration& registration) { return registration.makes(type); });
        if (maker == found->second.end()) {
            log("factory " + textOf(factory) + " does not make type " + textOf(type));
            return nullptr;
        }
        chosen = *maker;
    }
    // The registry's lock is not held here: the factory calls back (CFPlugInAddInstanceForFactory).
    CFPlugInFactoryFunction function = chosen.function;
    if (!function) {
        // A function named in Info.plist or registered by name is looked up on every call; the
        // address is not stored back in the registry.
        if (!CFBundleLoadExecutable(chosen.plugIn)) {
            log("cannot load the code of " + chosen.plugIn->path);
            return nullptr;
        }
        CFStringRef name = cf::createString(chosen.functionName);
        void* address = name ? CFBundleGetFunctionPointerForName(chosen.plugIn, name) : nullptr;
        if (name)
            CFRelease(name);
        if (!address) {
            log("no factory function " + chosen.functionName + " in " + chosen.plugIn->path);
            return nullptr;
        }
        function = reinterpret_cast<CFPlugInFactoryFunction>(address);
    }
    // The factory function receives the requested type UUID, not the factory UUID.
    void* instance = function(allocator, typeUUID);
    if (!instance)
        log("the factory function of " + textOf(factory) + " returned NULL");
    return instance;
}

Boolean CFPlugInRegisterFactoryFunction(CFUUIDRef factoryUUID, CFPlugInFactoryFunction func) {
    if (!factoryUUID || !func)
        return false;
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    // The new registration has no types, so no instance comes from it until
    // CFPlugInRegisterPlugInType is called while it is at the front.
    addFront(plugIns, keyOf(factoryUUID), Registration{nullptr, {}, func, {}});
    return true;
}

Boolean CFPlugInRegisterFactoryFunctionByName(CFUUIDRef factoryUUID, CFPlugInRef plugIn,
                                              CFStringRef functionName) {
    if (!factoryUUID || !cf::isType(plugIn, cf::kBundleTypeID) || !functionName)
        return false;
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    // The name is resolved only when an instance is made, so a missing function shows up as a
    // CFPlugInInstanceCreate failure rather than here.
    addFront(plugIns, keyOf(factoryUUID), Registration{plugIn, cf::utf8(functionName), nullptr, {}});
    return true;
}

Boolean CFPlugInUnregisterFactory(CFUUIDRef factoryUUID) {
    if (!factoryUUID)
        return false;
    UUIDKey factory = keyOf(factoryUUID);
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    // Removes every plug-in's registrations for the factory and all its type entries; returns
    // false only when none was registered.
    bool removed = plugIns.factories.erase(factory) > 0;
    std::erase_if(plugIns.typeEntries, [&factory](const auto& entry) { return entry.second == factory; });
    return removed;
}

Boolean CFPlugInRegisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    if (!factoryUUID || !typeUUID)
        return false;
    UUIDKey factory = keyOf(factoryUUID);
    UUIDKey type = keyOf(typeUUID);
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    auto found = plugIns.factories.find(factory);
    if (found == plugIns.factories.end() || found->second.empty())
        return false;
    // Only the front registration gains the type. typeEntries gets a new pair even when the pair
    // is already present, and the search functions remove such duplicates.
    Registration& front = found->second.front();
    if (!front.makes(type))
        front.types.push_back(type);
    plugIns.typeEntries.emplace_back(type, factory);
    return true;
}

Boolean CFPlugInUnregisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
    if (!factoryUUID || !typeUUID)
        return false;
    UUIDKey factory = keyOf(factoryUUID);
    UUIDKey type = keyOf(typeUUID);
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    auto found = plugIns.factories.find(factory);
    if (found == plugIns.factories.end())
        return false;
    // The type is dropped from every registration of the factory, not only the front one; the call
    // returns true even when none had it.
    for (Registration& registration : found->second)
        std::erase(registration.types, type);
    std::erase_if(plugIns.typeEntries,
                  [&](const auto& entry) { return entry.first == type && entry.second == factory; });
    return true;
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
    if (!factoryID)
        return;
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    ++plugIns.instanceCounts[keyOf(factoryID)];
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
    if (!factoryID)
        return;
    PlugInRegistry& plugIns = registry();
    std::lock_guard lock(plugIns.mutex);
    // operator[] creates a zero count for an unknown factory, and the count never goes below zero.
    long& count = plugIns.instanceCounts[keyOf(factoryID)];
    if (count > 0)
        --count;
    // Code stays loaded when the count reaches zero: instances' function tables may still be referenced.
}

} // extern "C"
