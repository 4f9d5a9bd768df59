/* CFURL.h - URLs, mainly file URLs made from and turned back into POSIX paths.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object, valid as long as the object it came from.
 * A file URL's string is "file://" and the percent-escaped path; a directory URL's path ends in "/".
 * Two URLs are CFEqual when their strings and base URLs are. A relative path is made relative to the
 * current directory at the time of creation. */
#ifndef MACPLATFORM_CFURL_H
#define MACPLATFORM_CFURL_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

MP_EXTERN_C_BEGIN

typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0, kCFURLHFSPathStyle = 1, kCFURLWindowsPathStyle = 2 };

MP_EXPORT CFTypeID CFURLGetTypeID(void);

/* NULL for a string that is not a valid URL (for example one with a space or a bad % escape). */
MP_EXPORT CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
/* Only kCFURLPOSIXPathStyle is supported; other styles give NULL. */
MP_EXPORT CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                                 CFURLPathStyle pathStyle, Boolean isDirectory);
MP_EXPORT CFURLRef CFURLCreateWithFileSystemPathRelativeToBase(CFAllocatorRef allocator, CFStringRef filePath,
                                                               CFURLPathStyle pathStyle, Boolean isDirectory,
                                                               CFURLRef baseURL);
MP_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                           CFIndex bufLen, Boolean isDirectory);
MP_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentationRelativeToBase(CFAllocatorRef allocator,
                                                                         const UInt8* buffer, CFIndex bufLen,
                                                                         Boolean isDirectory,
                                                                         CFURLRef baseURL);
/* The file URL's path as NUL-terminated bytes; false when it is not a file URL or the buffer is too
 * small. */
MP_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                                   CFIndex maxBufLen);

MP_EXPORT CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL);
MP_EXPORT CFStringRef CFURLGetString(CFURLRef anURL);
MP_EXPORT CFURLRef CFURLGetBaseURL(CFURLRef anURL);
MP_EXPORT Boolean CFURLCanBeDecomposed(CFURLRef anURL);
/* A relative URL answers its base's scheme; NULL when neither has one. */
MP_EXPORT CFStringRef CFURLCopyScheme(CFURLRef anURL);
MP_EXPORT CFStringRef CFURLCopyNetLocation(CFURLRef anURL);
MP_EXPORT CFStringRef CFURLCopyHostName(CFURLRef anURL);
/* The path as it stands in the URL string (escapes kept); a directory path keeps its trailing "/". */
MP_EXPORT CFStringRef CFURLCopyPath(CFURLRef anURL);
MP_EXPORT CFStringRef CFURLCopyStrictPath(CFURLRef anURL, Boolean* isAbsolute);
/* The path with escapes removed and without a trailing "/" (except for the root "/"). */
MP_EXPORT CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
MP_EXPORT Boolean CFURLHasDirectoryPath(CFURLRef anURL);
MP_EXPORT CFStringRef CFURLCopyQueryString(CFURLRef anURL, CFStringRef charactersToLeaveEscaped);
MP_EXPORT CFStringRef CFURLCopyFragment(CFURLRef anURL, CFStringRef charactersToLeaveEscaped);
MP_EXPORT CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
/* The text after the last "." of the last component; NULL when there is none. */
MP_EXPORT CFStringRef CFURLCopyPathExtension(CFURLRef url);

MP_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                                         CFStringRef pathComponent, Boolean isDirectory);
MP_EXPORT CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
MP_EXPORT CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef allocator, CFURLRef url,
                                                         CFStringRef extension);
MP_EXPORT CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef allocator, CFURLRef url);

/* Percent-escapes the characters that are not legal in a URL, plus legalURLCharactersToBeEscaped,
 * except those in charactersToLeaveUnescaped. */
MP_EXPORT CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef allocator,
                                                              CFStringRef originalString,
                                                              CFStringRef charactersToLeaveUnescaped,
                                                              CFStringRef legalURLCharactersToBeEscaped,
                                                              CFStringEncoding encoding);
/* NULL when an escape is malformed or does not decode to valid UTF-8. */
MP_EXPORT CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef allocator,
                                                                 CFStringRef originalString,
                                                                 CFStringRef charactersToLeaveEscaped);

MP_EXTERN_C_END

#endif
