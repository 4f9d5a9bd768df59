// CFURLParts.cpp - URL string syntax: parsing, composing, reference resolution and percent escapes.
#include "corefoundation/CFURLParts.h"

#include <cstring>
#include <vector>

namespace cf::url {
namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a non-hex character; callers test for a negative result.
int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// '%', '[' and ']' pass this test; '%' gets its own check in parse.
bool isAllowedInURL(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && !std::strchr("\"<>\\^`{|}", c);
}

// Drops "." segments, and lets ".." remove the previous segment without climbing above the start:
// "/a/b/../c/" gives "/a/c/", and "../x" gives "x". A path ending in "." or ".." keeps a trailing
// slash.
std::string removeDotSegments(std::string_view input) {
    std::vector<std::string_view> output;
    bool absolute = input.starts_with('/');
    bool trailingSlash = false;
    size_t i = absolute ? 1 : 0;
    // Using <= lets the loop see the empty segment after a final '/', which decides the trailing
    // slash.
    while (i <= input.size()) {
        size_t end = input.find('/', i);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view segment = input.substr(i, end - i);
        bool last = end >= input.size();
        trailingSlash = false;
        if (segment == ".") {
            trailingSlash = true;
        } else if (segment == "..") {
            if (!output.empty())
                output.pop_back();
            trailingSlash = true;
        } else if (!(last && segment.empty())) {
            output.push_back(segment);
        } else {
            // The empty segment after a final '/' keeps a trailing slash only if some segment
            // precedes it.
            trailingSlash = !output.empty();
        }
        i = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t k = 0; k < output.size(); ++k) {
        if (k > 0)
            result += '/';
        result += output[k];
    }
    if (trailingSlash && !result.empty() && result.back() != '/')
        result += '/';
    return result;
}

// The relative path replaces everything after the base's last '/': base "/dir/file" with "x" gives
// "/dir/x"; a base with an authority but no path gives "/x"; a base path with no '/' gives "x".
std::string merge(const Parts& base, const std::string& relativePath) {
    if (base.hasAuthority && base.path.empty())
        return "/" + relativePath;
    size_t slash = base.path.rfind('/');
    return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + relativePath;
}

} // namespace

std::optional<Parts> parse(std::string_view text) {
    // The whole string is validated first, so any disallowed character or a '%' without two hex
    // digits rejects it before splitting.
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isAllowedInURL(text[i]))
            return std::nullopt;
        if (text[i] == '%' &&
            (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
            return std::nullopt;
    }
    Parts parts;
    size_t colon = text.find(':');
    size_t firstDelimiter = text.find_first_of("/?#");
    // A scheme is taken only when a ':' comes before any '/', '?' or '#', the text starts with a
    // letter and each scheme character is a letter, digit, '+', '-' or '.'; "a/b:c" and "1x:y"
    // therefore parse as paths. With no delimiter, firstDelimiter is npos and exceeds any colon.
    if (colon != std::string_view::npos && colon > 0 && colon < firstDelimiter && isAlpha(text[0])) {
        std::string_view scheme = text.substr(0, colon);
        bool valid = true;
        for (char c : scheme)
            valid = valid && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
        if (valid) {
            parts.scheme = std::string(scheme);
            text.remove_prefix(colon + 1);
        }
    }
    // The fragment is split off before the query, so a '?' after '#' stays in the fragment.
    if (size_t hash = text.find('#'); hash != std::string_view::npos) {
        parts.hasFragment = true;
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (size_t question = text.find('?'); question != std::string_view::npos) {
        parts.hasQuery = true;
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.starts_with("//")) {
        parts.hasAuthority = true;
        size_t end = text.find('/', 2);
        if (end == std::string_view::npos)
            end = text.size();
        parts.authority = std::string(text.substr(2, end - 2));
        text.remove_prefix(end);
    }
    parts.path = std::string(text);
    return parts;
}

std::string compose(const Parts& parts) {
    std::string text;
    if (!parts.scheme.empty())
        text += parts.scheme + ":";
    if (parts.hasAuthority)
        text += "//" + parts.authority;
    text += parts.path;
    if (parts.hasQuery)
        text += "?" + parts.query;
    if (parts.hasFragment)
        text += "#" + parts.fragment;
    return text;
}

// A reference with its own scheme or authority keeps its path, minus dot segments; otherwise the
// path is the base's when empty, taken as is when it starts with '/', or merged with the base's
// directory. The scheme comes from the base unless the reference has one, and the fragment always
// comes from the reference.
Parts resolve(const Parts& base, const Parts& relative) {
    Parts target;
    if (!relative.scheme.empty()) {
        target = relative;
        target.path = removeDotSegments(relative.path);
        return target;
    }
    if (relative.hasAuthority) {
        target.hasAuthority = true;
        target.authority = relative.authority;
        target.path = removeDotSegments(relative.path);
        target.hasQuery = relative.hasQuery;
        target.query = relative.query;
    } else {
        // An empty relative path keeps the base path and also the base query unless the reference
        // has one: "#f" against "/p?q" gives "/p?q#f".
        if (relative.path.empty()) {
            target.path = base.path;
            target.hasQuery = relative.hasQuery || base.hasQuery;
            target.query = relative.hasQuery ? relative.query : base.query;
        } else {
            target.path = removeDotSegments(relative.path.starts_with('/') ? relative.path
                                                                           : merge(base, relative.path));
            target.hasQuery = relative.hasQuery;
            target.query = relative.query;
        }
        target.hasAuthority = base.hasAuthority;
        target.authority = base.authority;
    }
    target.scheme = base.scheme;
    target.hasFragment = relative.hasFragment;
    target.fragment = relative.fragment;
    return target;
}

std::string escapePath(std::string_view bytes, bool escapeColon) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // The NUL check is needed because strchr matches the string's terminator, which would
        // otherwise keep a NUL byte unescaped.
        bool keep = isAlpha(c) || isDigit(c) || (c != '\0' && std::strchr("!$&'()*+,-./=@_~", c)) ||
                    (c == ':' && !escapeColon);
        if (keep) {
            text += c;
        } else {
            // Example: a space becomes "%20", byte 0xE9 becomes "%E9", and with escapeColon a ':'
            // becomes "%3A".
            auto byte = static_cast<unsigned char>(c);
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return text;
}

std::optional<std::string> unescape(std::string_view text, std::string_view keepEscaped) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // A '%' needs two hex digits after it; otherwise the whole result is nullopt.
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
            return std::nullopt;
        char decoded = char(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2]));
        // A decoded NUL is always written as a byte; other listed characters keep their
        // three-character escape, so with keepEscaped "/" the text "a%2Fb%20c" gives "a%2Fb c".
        if (decoded != '\0' && keepEscaped.find(decoded) != std::string_view::npos)
            bytes.append(text.substr(i, 3));
        else
            bytes += decoded;
        i += 2;
    }
    return bytes;
}

} // namespace cf::url
