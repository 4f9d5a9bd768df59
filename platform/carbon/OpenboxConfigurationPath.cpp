// OpenboxConfigurationPath.cpp - finds the rc.xml that the desktop's openbox runs with.
#include "carbon/DesktopKeyBindings.h"
#include "carbon/DesktopNames.h"
#include "carbon/X11Connection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace carbon {

namespace {

// openbox names the file it loaded in the _OB_CONFIG_FILE property of the root window.
std::string configurationOfRunningOpenbox() {
    // Without an X connection there is no running openbox to ask, so the search falls back to the
    // files below.
    x11::Connection* connection = x11::Connection::shared();
    if (!connection)
        return {};
    Display* display = connection->display();
    x11::ErrorTrap trap(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length argument counts 32-bit units, so at most 16384 bytes of the path are read. Any
    // bytes still remaining are not fetched.
    int status = XGetWindowProperty(display, connection->root(), connection->atom("_OB_CONFIG_FILE"), 0, 4096,
                                    False, AnyPropertyType, &type, &format, &count, &remaining, &data);
    trap.sync();
    std::string path;
    // Only 8-bit data is taken as a path. A missing property or one of another format leaves the
    // result empty.
    if (status == Success && data && format == 8)
        path.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return path;
}

// Only a regular file qualifies; a directory or a missing path yields false.
bool isFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// An unset variable reads as empty, so callers treat unset and empty alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string openboxConfigurationPath() {
    std::string running = configurationOfRunningOpenbox();
    if (!running.empty())
        return running;
    // Files are searched only on LXDE or openbox desktops; any other desktop yields an empty path.
    bool lxde = currentDesktopNames("LXDE");
    if (!lxde && !currentDesktopNames("openbox"))
        return {};
    // LXDE's own name is used only in the user's folder. The system folders below are searched for
    // rc.xml alone.
    const char* fileName = lxde ? "/openbox/lxde-rc.xml" : "/openbox/rc.xml";

    std::string configHome = environment("XDG_CONFIG_HOME");
    // Follows the XDG rule: with XDG_CONFIG_HOME unset, $HOME/.config is used. With HOME unset
    // too, the user's folder is skipped.
    if (configHome.empty() && !environment("HOME").empty())
        configHome = environment("HOME") + "/.config";
    if (!configHome.empty() && isFile(configHome + fileName))
        return configHome + fileName;

    std::string configDirs = environment("XDG_CONFIG_DIRS");
    if (configDirs.empty())
        configDirs = "/etc/xdg";
    // Splits the list on ':'. For "/a::/b" the entries are "/a", "" and "/b", and the empty one is
    // skipped. The min keeps remove_prefix in range for the last entry, which has no ':' after it.
    std::string_view rest = configDirs;
    while (!rest.empty()) {
        std::string_view entry = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        std::string candidate = std::string(entry) + "/openbox/rc.xml";
        if (!entry.empty() && isFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace carbon
