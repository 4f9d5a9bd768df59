// BundleLoading.cpp - loading a bundle's executable with dlopen and looking up its symbols.
#include "corefoundation/BundleObject.h"
#include "corefoundation/CFInternal.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

__CFBundle* bundleOf(CFBundleRef bundle) {
    return cf::isType(bundle, cf::kBundleTypeID) ? bundle : nullptr;
}

// Must be called with the bundle's loadMutex held.
bool loadLocked(__CFBundle* bundle) {
    if (bundle->loaded)
        return true;
    auto path = bundle->executablePath();
    if (!path) {
        std::fprintf(stderr, "CFBundleLoadExecutable: %s names no executable (CFBundleExecutable)\n",
                     bundle->path.c_str());
        return false;
    }
    // Symbols stay local so that two plug-ins exporting the same names do not see each other's.
    void* library = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        std::fprintf(stderr, "CFBundleLoadExecutable: cannot load %s: %s\n", path->c_str(),
                     reason ? reason : "unknown error");
        return false;
    }
    bundle->library = library;
    bundle->loaded = true;
    return true;
}

void* lookUp(CFBundleRef bundle, CFStringRef name) {
    __CFBundle* object = bundleOf(bundle);
    if (!object || !name)
        return nullptr;
    std::lock_guard lock(object->loadMutex);
    if (!loadLocked(object))
        return nullptr;
    std::string symbol = cf::utf8(name);
    // The main bundle has no library handle of its own: its symbols are the program's.
    void* handle = object->library ? object->library : ::dlopen(nullptr, RTLD_NOW);
    void* address = handle ? ::dlsym(handle, symbol.c_str()) : nullptr;
    if (!object->library && handle)
        ::dlclose(handle);
    return address;
}

} // namespace

extern "C" {

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
    __CFBundle* object = bundleOf(bundle);
    if (!object)
        return false;
    std::lock_guard lock(object->loadMutex);
    return loadLocked(object);
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
    __CFBundle* object = bundleOf(bundle);
    if (!object)
        return false;
    std::lock_guard lock(object->loadMutex);
    return object->loaded;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
    __CFBundle* object = bundleOf(bundle);
    if (!object)
        return;
    std::lock_guard lock(object->loadMutex);
    if (!object->library)
        return; // the main bundle's code cannot go away
    ::dlclose(object->library);
    object->library = nullptr;
    object->loaded = false;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
    return lookUp(bundle, functionName);
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
    return lookUp(bundle, symbolName);
}

} // extern "C"
