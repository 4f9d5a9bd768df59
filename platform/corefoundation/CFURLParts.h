// CFURLParts.h - splitting, composing, resolving and percent-escaping URL strings (internal).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cf::url {

// The parts of a URL string, each as written (escapes kept).
struct Parts {
    std::string scheme; // empty for a relative URL
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

// Nothing when the string holds a character not allowed in a URL or a malformed % escape.
std::optional<Parts> parse(std::string_view text);
std::string compose(const Parts& parts);
// The parts of `relative` resolved against the absolute `base`, dot segments removed.
Parts resolve(const Parts& base, const Parts& relative);

// Escapes every byte outside the unreserved and path-safe characters ("/" kept; ";", "?", "#", "%"
// escaped); with `escapeColon` a ":" too (so a relative path is not read as a scheme).
std::string escapePath(std::string_view bytes, bool escapeColon);
// Replaces %XX escapes with their bytes, except bytes listed in `keepEscaped`. Nothing when an escape
// is malformed.
std::optional<std::string> unescape(std::string_view text, std::string_view keepEscaped = {});

} // namespace cf::url
