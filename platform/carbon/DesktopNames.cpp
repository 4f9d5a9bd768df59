// DesktopNames.cpp - which desktop the session runs, from XDG_CURRENT_DESKTOP.
#include "carbon/DesktopNames.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace carbon {

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

bool currentDesktopNames(std::string_view word) {
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");
    // An empty word returns false rather than matching every value.
    if (!names || word.empty())
        return false;
    // This is a plain case-insensitive substring test over the whole variable, colons included, so
    // "gnome" matches "ubuntu:GNOME".
    return lowered(names).find(lowered(word)) != std::string::npos;
}

} // namespace carbon
