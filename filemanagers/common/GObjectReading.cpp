// GObjectReading.cpp - property values, local paths and module residence for the extensions.
#include "GObjectReading.h"

#include <dlfcn.h>

namespace filemanagers {

// Initializes the value with the property's own type, which g_object_get_property requires. With a
// null object or an unknown property, m_value stays G_VALUE_INIT and pointer() gives null.
PropertyValue::PropertyValue(GObject* object, const char* name) {
    if (GParamSpec* property =
            object ? g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) : nullptr) {
        g_value_init(&m_value, property->value_type);
        g_object_get_property(object, name, &m_value);
    }
}

// Tries the boxed, pointer and object holders in turn; a value left unset matches none of them.
gpointer PropertyValue::pointer() const {
    if (G_VALUE_HOLDS_BOXED(&m_value))
        return g_value_get_boxed(&m_value);
    if (G_VALUE_HOLDS_POINTER(&m_value))
        return g_value_get_pointer(&m_value);
    if (G_VALUE_HOLDS_OBJECT(&m_value))
        return g_value_get_object(&m_value);
    return nullptr;
}

// Returns false for null or a non-GObject pointer; an empty name list gives true for any GObject.
bool hasProperties(gpointer object, std::initializer_list<const char*> names) {
    if (!object || !G_IS_OBJECT(object))
        return false;
    GObjectClass* type = G_OBJECT_GET_CLASS(object);
    for (const char* name : names)
        if (!g_object_class_find_property(type, name))
            return false;
    return true;
}

std::string localPathOf(GFile* location) {
    g_autofree char* path = location ? g_file_get_path(location) : nullptr;
    return path ? path : "";
}

// Unrefs the location after reading it, so callers can pass a fresh reference such as one from
// g_file_new_for_uri; null gives an empty path.
std::string takeLocalPath(GFile* location) {
    std::string path = localPathOf(location);
    if (location)
        g_object_unref(location);
    return path;
}

// dladdr finds the shared object that contains symbol. dlopen with RTLD_NODELETE adds a reference
// and marks the object as never to be unloaded, and the handle is not kept.
void keepModuleLoaded(const void* symbol) {
    Dl_info module{};
    if (dladdr(symbol, &module) && module.dli_fname)
        dlopen(module.dli_fname, RTLD_NOW | RTLD_NODELETE);
}

} // namespace filemanagers
