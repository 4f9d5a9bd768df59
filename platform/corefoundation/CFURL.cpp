// CFURL.cpp - URL objects: file URLs from POSIX paths and back, path component operations, equality.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFRuntime.h"
#include "corefoundation/CFURLParts.h"

#include <CoreFoundation/CFURL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

using cf::url::Parts;

// A URL object holding its parsed parts, their composed text, an optional base URL it is relative
// to, and a string object for that text. Every field is const, so each path operation below builds
// a new object instead of editing this one.
struct __CFURL final : cf::Object {
    __CFURL(Parts parts, CFURLRef base)
        : parts(std::move(parts)), text(cf::url::compose(this->parts)), base(base),
          string(cf::createString(text)) {
        // The object takes its own reference to the base and drops it in the destructor, so
        // callers may release theirs once construction returns.
        if (base)
            CFRetain(base);
    }
    ~__CFURL() override {
        if (base)
            CFRelease(base);
        if (string)
            CFRelease(string);
    }

    CFTypeID typeID() const override { return cf::kURLTypeID; }
    bool equals(const cf::Object& other) const override {
        const auto& that = static_cast<const __CFURL&>(other);
        if (text != that.text || !base != !that.base)
            return false;
        return !base || CFEqual(base, that.base);
    }
    // Hashes the text alone, which stays consistent with equals: URLs with the same text but
    // different bases collide without being equal.
    CFHashCode hash() const override { return CFHash(string); }
    std::string describe() const override { return base ? text + " -- " + base->describe() : text; }

    // A URL with no scheme takes its file-ness from its base, checked recursively along the chain.
    bool isFileURL() const {
        return parts.scheme == "file" || (parts.scheme.empty() && base && base->isFileURL());
    }

    const Parts parts;
    const std::string text;
    const __CFURL* const base;
    const CFStringRef string;
};

namespace {

// Prints a diagnostic naming the calling function and returns null when the argument is not a URL
// object; each public entry point below starts with this check.
const __CFURL* checkedURL(CFURLRef url, const char* function) {
    if (cf::isType(url, cf::kURLTypeID))
        return url;
    std::fprintf(stderr, "%s: argument is not a URL\n", function);
    return nullptr;
}

// The parts of the URL resolved against its base chain.
Parts absoluteParts(const __CFURL* url) {
    // Works from the root of the base chain outward: the base is made absolute first, then this
    // URL's parts are resolved against it.
    if (!url->base)
        return url->parts;
    return cf::url::resolve(absoluteParts(url->base), url->parts);
}

// The current directory as a directory file URL; NULL when it cannot be read.
CFURLRef createCurrentDirectoryURL() {
    // Starts at 4096 bytes and doubles on ERANGE (4096, 8192, ...); any other getcwd failure gives
    // up with null.
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            std::perror("CFURL: getcwd");
            return nullptr;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::string path = buffer.data();
    // The trailing slash matters because resolution keeps the base path only up to its last '/';
    // without it a relative path would replace the last directory instead of going inside it.
    if (path.empty() || path.back() != '/')
        path += '/';
    Parts parts;
    parts.scheme = "file";
    parts.hasAuthority = true;
    parts.path = cf::url::escapePath(path, false);
    return new __CFURL(std::move(parts), nullptr);
}

// Absolute paths become standalone file URLs and ignore the base; relative ones stay relative to
// the given base, or to the current directory when none is given. An empty path gives null.
CFURLRef createFromPathBytes(std::string path, bool isDirectory, CFURLRef base) {
    if (path.empty())
        return nullptr;
    if (isDirectory && path.back() != '/')
        path += '/';
    Parts parts;
    if (path.front() == '/') {
        parts.scheme = "file";
        parts.hasAuthority = true;
        parts.path = cf::url::escapePath(path, false);
        return new __CFURL(std::move(parts), nullptr);
    }
    // Colons are escaped in relative paths so that the composed text of a path such as a:b cannot
    // be read back as a URL with scheme a.
    parts.path = cf::url::escapePath(path, true);
    if (base)
        return new __CFURL(std::move(parts), base);
    CFURLRef currentDirectory = createCurrentDirectoryURL();
    if (!currentDirectory)
        return nullptr;
    CFURLRef url = new __CFURL(std::move(parts), currentDirectory);
    // The new URL retained the directory URL in its constructor, so this drops only the local
    // reference.
    CFRelease(currentDirectory);
    return url;
}

// The URL's path without escapes, as raw bytes; nothing when an escape is malformed.
std::optional<std::string> fileSystemBytes(const std::string& escapedPath) {
    // Drops one trailing slash unless the result is just "/": "/tmp/" gives "/tmp", while "/"
    // stays "/".
    std::optional<std::string> bytes = cf::url::unescape(escapedPath);
    if (bytes && bytes->size() > 1 && bytes->back() == '/')
        bytes->pop_back();
    return bytes;
}

CFStringRef createStringFromBytes(const std::optional<std::string>& bytes) {
    return bytes ? cf::createString(*bytes) : nullptr;
}

// The escaped path without its trailing "/" (kept for the root), and whether it had one.
std::string pathWithoutTrailingSlash(const std::string& path, bool& hadTrailingSlash) {
    hadTrailingSlash = path.size() > 1 && path.back() == '/';
    return hadTrailingSlash ? path.substr(0, path.size() - 1) : path;
}

// Copies every part except the path and keeps the same base, so scheme, authority, query and
// fragment carry over unchanged.
CFURLRef copyWithPath(const __CFURL* url, std::string path) {
    Parts parts = url->parts;
    parts.path = std::move(path);
    return new __CFURL(std::move(parts), url->base);
}

// Position of the "." that starts the last component's extension, or npos.
size_t extensionDot(const std::string& pathWithoutSlash) {
    // Example: "dir/name.txt" gives componentStart 4 and dot 8. A dot before the last component
    // ("a.b/c"), a leading dot ("dir/.hidden") or a final dot ("file.") gives npos.
    size_t componentStart = pathWithoutSlash.rfind('/');
    componentStart = componentStart == std::string::npos ? 0 : componentStart + 1;
    size_t dot = pathWithoutSlash.rfind('.');
    if (dot == std::string::npos || dot <= componentStart || dot + 1 == pathWithoutSlash.size())
        return std::string::npos;
    return dot;
}

// The component is escaped with colons kept, so "a b" becomes "a%20b", while a '/' inside it stays
// literal and adds a path level.
std::string escapeComponent(CFStringRef component) {
    return cf::url::escapePath(cf::utf8(component), false);
}

} // namespace

extern "C" {

CFTypeID CFURLGetTypeID(void) {
    return cf::kURLTypeID;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
    if (!cf::isType(URLString, cf::kStringTypeID))
        return nullptr;
    // Parsing fails, and null is returned, on any character not allowed in URLs or a '%' not
    // followed by two hex digits.
    std::optional<Parts> parts = cf::url::parse(cf::utf8(URLString));
    if (!parts)
        return nullptr;
    // An absolute URL string stands on its own.
    CFURLRef base = parts->scheme.empty() && cf::isType(baseURL, cf::kURLTypeID) ? baseURL : nullptr;
    return new __CFURL(std::move(*parts), base);
}

CFURLRef CFURLCreateWithFileSystemPathRelativeToBase(CFAllocatorRef, CFStringRef filePath,
                                                     CFURLPathStyle pathStyle, Boolean isDirectory,
                                                     CFURLRef baseURL) {
    // Only POSIX-style paths are handled; any other style, or a non-string path, gives null.
    if (!cf::isType(filePath, cf::kStringTypeID) || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    return createFromPathBytes(cf::utf8(filePath), isDirectory,
                               cf::isType(baseURL, cf::kURLTypeID) ? baseURL : nullptr);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory) {
    return CFURLCreateWithFileSystemPathRelativeToBase(allocator, filePath, pathStyle, isDirectory, nullptr);
}

CFURLRef CFURLCreateFromFileSystemRepresentationRelativeToBase(CFAllocatorRef, const UInt8* buffer,
                                                               CFIndex bufLen, Boolean isDirectory,
                                                               CFURLRef baseURL) {
    if (!buffer || bufLen <= 0)
        return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), size_t(bufLen));
    // The bytes are cut at the first NUL, so a buffer that includes its terminator gives the same
    // URL as one without.
    if (size_t nul = path.find('\0'); nul != std::string::npos)
        path.resize(nul);
    return createFromPathBytes(std::move(path), isDirectory,
                               cf::isType(baseURL, cf::kURLTypeID) ? baseURL : nullptr);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory) {
    return CFURLCreateFromFileSystemRepresentationRelativeToBase(allocator, buffer, bufLen, isDirectory,
                                                                 nullptr);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
    const __CFURL* u = checkedURL(url, "CFURLGetFileSystemRepresentation");
    // Fails for non-file URLs, including relative URLs whose base chain has no file scheme.
    if (!u || !buffer || maxBufLen <= 0 || !u->isFileURL())
        return false;
    std::string path = resolveAgainstBase ? absoluteParts(u).path : u->parts.path;
    std::optional<std::string> bytes = fileSystemBytes(path);
    // The buffer must hold the bytes plus a terminating NUL ("/tmp/" needs 5 bytes for "/tmp"),
    // and a decoded %00 is refused because it would cut the path short for C callers.
    if (!bytes || bytes->size() + 1 > size_t(maxBufLen) || bytes->find('\0') != std::string::npos)
        return false;
    std::memcpy(buffer, bytes->c_str(), bytes->size() + 1);
    return true;
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
    const __CFURL* u = checkedURL(relativeURL, "CFURLCopyAbsoluteURL");
    if (!u)
        return nullptr;
    // Without a base the URL is already absolute, so the same object comes back with one more
    // reference; either way the caller owns one reference.
    if (!u->base)
        return static_cast<CFURLRef>(CFRetain(relativeURL));
    return new __CFURL(absoluteParts(u), nullptr);
}

CFStringRef CFURLGetString(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLGetString");
    // Get-style accessors hand back the URL's own references without retaining them, so they stay
    // valid only as long as the URL does.
    return u ? u->string : nullptr;
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLGetBaseURL");
    return u ? u->base : nullptr;
}

Boolean CFURLCanBeDecomposed(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLCanBeDecomposed");
    if (!u)
        return false;
    // True for relative references, URLs with an authority, and paths starting with '/';
    // "mailto:x" is therefore not decomposable.
    return u->parts.scheme.empty() || u->parts.hasAuthority || u->parts.path.starts_with('/');
}

CFStringRef CFURLCopyScheme(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyScheme");
    if (!u)
        return nullptr;
    // A relative URL reports the scheme of the nearest base that has one, walking the chain
    // recursively.
    if (u->parts.scheme.empty())
        return u->base ? CFURLCopyScheme(u->base) : nullptr;
    return cf::createString(u->parts.scheme);
}

CFStringRef CFURLCopyNetLocation(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyNetLocation");
    if (!u || !u->parts.hasAuthority || u->parts.authority.empty())
        return nullptr;
    return cf::createString(u->parts.authority);
}

CFStringRef CFURLCopyHostName(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyHostName");
    if (!u || !u->parts.hasAuthority || u->parts.authority.empty())
        return nullptr;
    std::string host = u->parts.authority;
    // Drops user info up to the last '@', then a port after the last ':' unless a ']' follows it:
    // "user@[::1]:80" gives "[::1]" with brackets kept, and "[::1]" keeps its colons.
    if (size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    if (size_t colon = host.rfind(':');
        colon != std::string::npos && host.find(']', colon) == std::string::npos)
        host.resize(colon);
    return createStringFromBytes(cf::url::unescape(host));
}

CFStringRef CFURLCopyPath(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyPath");
    // The path comes back still escaped and not resolved against any base.
    return u ? cf::createString(u->parts.path) : nullptr;
}

CFStringRef CFURLCopyStrictPath(CFURLRef anURL, Boolean* isAbsolute) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyStrictPath");
    if (!u)
        return nullptr;
    bool absolute = u->parts.path.starts_with('/');
    if (isAbsolute)
        *isAbsolute = absolute;
    // Only the leading '/' is removed: "/a/b" gives "a/b" with isAbsolute set to true.
    return cf::createString(absolute ? u->parts.path.substr(1) : u->parts.path);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyFileSystemPath");
    if (!u || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    // Uses this URL's own path rather than the one resolved against its base, so a relative file
    // URL yields a relative path.
    return createStringFromBytes(fileSystemBytes(u->parts.path));
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
    const __CFURL* u = checkedURL(anURL, "CFURLHasDirectoryPath");
    return u && !u->parts.path.empty() && u->parts.path.back() == '/';
}

CFStringRef CFURLCopyQueryString(CFURLRef anURL, CFStringRef charactersToLeaveEscaped) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyQueryString");
    if (!u || !u->parts.hasQuery)
        return nullptr;
    // Without a set the query comes back still escaped; with one, each escape is decoded except
    // those for listed characters, and a malformed escape gives null.
    if (!charactersToLeaveEscaped)
        return cf::createString(u->parts.query);
    return createStringFromBytes(cf::url::unescape(u->parts.query, cf::utf8(charactersToLeaveEscaped)));
}

CFStringRef CFURLCopyFragment(CFURLRef anURL, CFStringRef charactersToLeaveEscaped) {
    const __CFURL* u = checkedURL(anURL, "CFURLCopyFragment");
    if (!u || !u->parts.hasFragment)
        return nullptr;
    // Same escaping rules as the query above.
    if (!charactersToLeaveEscaped)
        return cf::createString(u->parts.fragment);
    return createStringFromBytes(cf::url::unescape(u->parts.fragment, cf::utf8(charactersToLeaveEscaped)));
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
    const __CFURL* u = checkedURL(url, "CFURLCopyLastPathComponent");
    if (!u)
        return nullptr;
    bool hadSlash = false;
    std::string path = pathWithoutTrailingSlash(u->parts.path, hadSlash);
    // The root is its own last component; otherwise "/a/b/" gives "b", and a path with no '/' is
    // returned whole after unescaping.
    if (path == "/")
        return cf::createString("/");
    size_t slash = path.rfind('/');
    return createStringFromBytes(
        cf::url::unescape(slash == std::string::npos ? path : path.substr(slash + 1)));
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
    const __CFURL* u = checkedURL(url, "CFURLCopyPathExtension");
    if (!u)
        return nullptr;
    bool hadSlash = false;
    std::string path = pathWithoutTrailingSlash(u->parts.path, hadSlash);
    size_t dot = extensionDot(path);
    if (dot == std::string::npos)
        return nullptr;
    return createStringFromBytes(cf::url::unescape(path.substr(dot + 1)));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
    const __CFURL* u = checkedURL(url, "CFURLCreateCopyAppendingPathComponent");
    if (!u || !cf::isType(pathComponent, cf::kStringTypeID))
        return nullptr;
    std::string path = u->parts.path;
    // A '/' is inserted only into a non-empty path: "/a" plus "b" gives "/a/b", while an empty
    // path plus "b" gives just "b".
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += escapeComponent(pathComponent);
    if (isDirectory && path.back() != '/')
        path += '/';
    return copyWithPath(u, std::move(path));
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
    const __CFURL* u = checkedURL(url, "CFURLCreateCopyDeletingLastPathComponent");
    if (!u)
        return nullptr;
    bool hadSlash = false;
    std::string path = pathWithoutTrailingSlash(u->parts.path, hadSlash);
    // Root stays root; "/a/b/" becomes "/a/", "/a" becomes "/", and a lone "name" becomes "./".
    if (path == "/")
        return copyWithPath(u, "/");
    size_t slash = path.rfind('/');
    return copyWithPath(u, slash == std::string::npos ? "./" : path.substr(0, slash + 1));
}

CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef, CFURLRef url, CFStringRef extension) {
    const __CFURL* u = checkedURL(url, "CFURLCreateCopyAppendingPathExtension");
    if (!u || !cf::isType(extension, cf::kStringTypeID))
        return nullptr;
    bool hadSlash = false;
    std::string path = pathWithoutTrailingSlash(u->parts.path, hadSlash);
    // This also catches the root, whose path "/" keeps its slash.
    if (path.empty() || path.back() == '/')
        return nullptr; // no last component to extend
    path += "." + escapeComponent(extension);
    // The removed trailing slash goes back after the extension: "/a/b/" plus "txt" gives
    // "/a/b.txt/".
    if (hadSlash)
        path += '/';
    return copyWithPath(u, std::move(path));
}

CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef, CFURLRef url) {
    const __CFURL* u = checkedURL(url, "CFURLCreateCopyDeletingPathExtension");
    if (!u)
        return nullptr;
    bool hadSlash = false;
    std::string path = pathWithoutTrailingSlash(u->parts.path, hadSlash);
    size_t dot = extensionDot(path);
    // Example: "/a/b.txt/" trims to "/a/b" and then regains its slash as "/a/b/"; a path without
    // an extension comes back unchanged in a new URL.
    if (dot != std::string::npos)
        path.resize(dot);
    if (hadSlash)
        path += '/';
    return copyWithPath(u, std::move(path));
}

} // extern "C"
