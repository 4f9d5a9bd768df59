// ServicesRegistryFolder.cpp - the services registry under the user's data folder.
#include "carbon/ServicesRegistryFolder.h"

#include <cstdlib>

namespace carbon {

std::string servicesRegistryFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/')
        return std::string(dataHome) + "/macplatform/services";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/macplatform/services";
}

} // namespace carbon
