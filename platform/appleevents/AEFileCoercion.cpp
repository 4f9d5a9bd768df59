// AEFileCoercion.cpp - alias records to file URLs and POSIX paths, and file URLs and FSRefs to alias records.
//
// A 'furl' descriptor holds the bytes of the URL's string in UTF-8 ("file:///tmp/a%20b"), an 'fsrf'
// descriptor an FSRef, an 'alis' descriptor the bytes of an alias record.
#include "appleevents/AECoercion.h"

#include <Carbon/Aliases.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include <cstring>

namespace ae {
namespace {

// The UTF-8 POSIX path of the alias record's target; the target must exist.
OSErr resolveAliasPath(ByteView data, std::string& path, Boolean& isDirectory) {
    // An empty record is refused before any handle is made.
    if (data.empty())
        return errAECoercionFail;
    Handle handle = nullptr;
    // FSResolveAlias needs a handle, so the bytes are copied into a temporary one, which is
    // disposed of right after resolving, whatever the outcome.
    if (PtrToHand(data.data(), &handle, static_cast<long>(data.size())) != noErr)
        return memFullErr;
    FSRef target;
    Boolean wasChanged = false;
    // Resolved with no relative file. wasChanged is not used, so the descriptor's bytes stay as
    // they were even when the alias was updated.
    OSErr status = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(handle), &target, &wasChanged);
    DisposeHandle(handle);
    if (status != noErr)
        return errAECoercionFail;
    std::vector<UInt8> buffer(4096);
    for (;;) {
        OSStatus made = FSRefMakePath(&target, buffer.data(), static_cast<UInt32>(buffer.size()));
        if (made == noErr)
            break;
        // Any error other than paramErr is final. paramErr is taken to mean the buffer was too
        // small, and the buffer grows fourfold from 4096 to 16384, 65536, 262144 and 1048576; a
        // further failure at that size gives up.
        if (made != paramErr || buffer.size() >= (1u << 20))
            return errAECoercionFail;
        buffer.resize(buffer.size() * 4);
    }
    // FSRefMakePath ends the path with a NUL, so the string stops there.
    path.assign(reinterpret_cast<const char*>(buffer.data()));
    // The path is turned back into an FSRef only to learn whether the target is a directory.
    if (FSPathMakeRef(buffer.data(), &target, &isDirectory) != noErr)
        return errAECoercionFail;
    return noErr;
}

Bytes utf8BytesOf(CFStringRef string) {
    CFIndex length = CFStringGetLength(string);
    CFIndex used = 0;
    // The first pass, with no buffer, only measures the UTF-8 length in bytes; the second fills a
    // buffer of exactly that size.
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
    Bytes out(static_cast<std::size_t>(used));
    if (used > 0)
        CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, out.data(), used,
                         &used);
    return out;
}

OSErr aliasBytesFor(const FSRef& target, Bytes& out) {
    AliasHandle alias = nullptr;
    OSErr status = FSNewAliasMinimal(&target, &alias);
    if (status != noErr || !alias)
        return errAECoercionFail;
    Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*alias);
    out.assign(bytes, bytes + size);
    // The alias bytes are copied out before the handle is disposed of.
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return noErr;
}

} // namespace

OSErr coerceAliasToFileURL(DescType, ByteView data, DescType, Bytes& out) {
    std::string path;
    Boolean isDirectory = false;
    OSErr status = resolveAliasPath(data, path, isDirectory);
    if (status != noErr)
        return status;
    auto url = adoptCF(CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()),
        isDirectory));
    CFURLRef absolute = url.get();
    if (!absolute)
        return errAECoercionFail;
    // CFURLGetString does not hand over ownership. The string is valid while url lives, and its
    // bytes are copied before url is released at the end of the function.
    CFStringRef string = CFURLGetString(absolute);
    if (!string)
        return errAECoercionFail;
    out = utf8BytesOf(string);
    return noErr;
}

OSErr coerceAliasToPath(DescType, ByteView data, DescType to, Bytes& out) {
    std::string path;
    Boolean isDirectory = false;
    OSErr status = resolveAliasPath(data, path, isDirectory);
    if (status != noErr)
        return status;
    ByteView utf8(reinterpret_cast<const std::uint8_t*>(path.data()), path.size());
    // The path is UTF-8, and coerceTextToText turns it into whichever text type was asked for.
    return coerceTextToText(typeUTF8Text, utf8, to, out);
}

OSErr coerceFileToAlias(DescType from, ByteView data, DescType, Bytes& out) {
    FSRef target;
    // The coercion table sends only 'furl' and 'fsrf' here, so anything that is not an FSRef is
    // read as the UTF-8 string of a file URL.
    if (from == typeFSRef) {
        if (data.size() != sizeof target)
            return errAECoercionFail;
        std::memcpy(&target, data.data(), sizeof target);
        return aliasBytesFor(target, out);
    }
    auto string = adoptCF(CFStringCreateWithBytes(
        kCFAllocatorDefault, data.data(), static_cast<CFIndex>(data.size()), kCFStringEncodingUTF8, false));
    if (!string.get())
        return errAECoercionFail;
    auto url = adoptCF(CFURLCreateWithString(kCFAllocatorDefault, string.get(), nullptr));
    // CFURLGetFSRef fails when the file does not exist, since an FSRef can only name an existing
    // item.
    if (!url.get() || !CFURLGetFSRef(url.get(), &target))
        return errAECoercionFail;
    return aliasBytesFor(target, out);
}

} // namespace ae
