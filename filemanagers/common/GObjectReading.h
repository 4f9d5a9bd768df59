// GObjectReading.h - what the extensions read from a file manager's own objects, with GObject and GIO
// only, so that GTK 3 and GTK 4 extensions share it.
#pragma once

#include <gio/gio.h>

#include <string>

namespace filemanagers {

// A property's value as the object gives it, released by GValue's own rules when it goes (a boxed list
// is a copy, an object a reference); a pointer property's value is the caller's to release.
class PropertyValue {
  public:
    PropertyValue(GObject* object, const char* name);
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
    ~PropertyValue() { g_value_unset(&m_value); }
    // The boxed, pointer or object value; null for any other type or when the object has no such property.
    gpointer pointer() const;

  private:
    GValue m_value = G_VALUE_INIT;
};

// Whether the object's class has every one of the properties.
bool hasProperties(gpointer object, std::initializer_list<const char*> names);

// The local path of a location, empty when it has none (a trash or network folder); takes the
// reference it is given.
std::string takeLocalPath(GFile* location);

// The local path of a location that stays the caller's.
std::string localPathOf(GFile* location);

// Keeps the module that holds `symbol` loaded until the process ends: the Apple-event handler and the
// port it serves live there, while file managers unload an extension that registered no types of its
// own, or when they please.
void keepModuleLoaded(const void* symbol);

} // namespace filemanagers
