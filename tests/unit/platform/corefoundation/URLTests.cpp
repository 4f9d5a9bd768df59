// URLTests.cpp - file URLs: paths both ways, escaping, path component operations and equality.
#include "corefoundation/CFInternal.h"

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Converts the UTF-8 path to a CFString, then makes a POSIX-style file URL from it. isDirectory
// decides whether the URL ends with a slash, and that slash also takes part in equality.
CFRetainPtr<CFURLRef> fileURL(const char* path, bool isDirectory) {
    auto string = adoptCF(cf::createString(std::string_view(path)));
    return adoptCF(CFURLCreateWithFileSystemPath(nullptr, string.get(), kCFURLPOSIXPathStyle, isDirectory));
}

// Takes ownership of a string returned by a Copy call. It reads the string as UTF-8, or gives
// <null> when the call failed, then releases it, so callers can compare inline without leaking.
std::string take(CFStringRef string) {
    std::string text = string ? cf::utf8(string) : "<null>";
    if (string)
        CFRelease(string);
    return text;
}

} // namespace

TEST(CFURL, DirectoryMadeFromAPathEqualsTheSameDirectoryBuiltByComponents) {
    auto direct = fileURL("/Tools/More", true);
    auto root = fileURL("/", true);
    auto tools = adoptCF(CFURLCreateCopyAppendingPathComponent(nullptr, root.get(), CFSTR("Tools"), true));
    auto more = adoptCF(CFURLCreateCopyAppendingPathComponent(nullptr, tools.get(), CFSTR("More"), true));
    // Equal URLs must also hash equal. The directory URL's string ends with a slash, but its file
    // system path does not, except for the root, which stays /.
    EXPECT_TRUE(CFEqual(direct.get(), more.get()));
    EXPECT_EQ(CFHash(direct.get()), CFHash(more.get()));
    EXPECT_EQ(cf::utf8(CFURLGetString(more.get())), "file:///Tools/More/");
    EXPECT_EQ(take(CFURLCopyFileSystemPath(more.get(), kCFURLPOSIXPathStyle)), "/Tools/More");
    EXPECT_EQ(take(CFURLCopyFileSystemPath(root.get(), kCFURLPOSIXPathStyle)), "/");
    EXPECT_TRUE(CFURLHasDirectoryPath(more.get()));

    EXPECT_TRUE(CFEqual(fileURL("/a/b.plugin", false).get(), fileURL("/a/b.plugin", false).get()));
    // The path is the same but the directory flag differs, and the trailing slash makes the two
    // URLs unequal.
    EXPECT_FALSE(CFEqual(fileURL("/a/b", false).get(), fileURL("/a/b", true).get()));
}

TEST(CFURL, PathsAreEscapedInTheStringAndRestoredOnTheWayBack) {
    const char* path = "/tmp/My Folder/100%;?#\xC3\xA9.plugin";
    auto url = fileURL(path, false);
    // Each character not legal in a URL path is percent-escaped: space becomes %20, % becomes %25,
    // ; ? # become %3B %3F %23, and é becomes its two UTF-8 bytes %C3%A9. CopyPath keeps these
    // escapes, while CopyFileSystemPath and the file system representation undo them.
    EXPECT_EQ(cf::utf8(CFURLGetString(url.get())), "file:///tmp/My%20Folder/100%25%3B%3F%23%C3%A9.plugin");
    EXPECT_EQ(take(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle)), path);
    EXPECT_EQ(take(CFURLCopyPath(url.get())), "/tmp/My%20Folder/100%25%3B%3F%23%C3%A9.plugin");
    UInt8 buffer[128];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url.get(), true, buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), path);
    // The decoded path needs more than 10 bytes with its terminating NUL, so the call fails
    // instead of truncating.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url.get(), true, buffer, 10)) << "buffer too small";

    // Parsing the escaped string back gives an equal URL, and the last path component comes out
    // unescaped.
    auto parsed = adoptCF(CFURLCreateWithString(nullptr, CFURLGetString(url.get()), nullptr));
    EXPECT_TRUE(CFEqual(parsed.get(), url.get()));
    EXPECT_EQ(take(CFURLCopyScheme(parsed.get())), "file");
    EXPECT_EQ(take(CFURLCopyLastPathComponent(parsed.get())), "100%;?#\xC3\xA9.plugin");
}

TEST(CFURL, FileSystemRepresentationRoundTripsRawBytes) {
    const UInt8 bytes[] = "/tmp/\xFF\xFE-not-utf8";
    // sizeof bytes - 1 leaves out the literal's NUL. The bytes are not valid UTF-8, yet the file
    // system representation returns them unchanged; only the conversion to a string path fails.
    auto url = adoptCF(CFURLCreateFromFileSystemRepresentation(nullptr, bytes, sizeof bytes - 1, false));
    ASSERT_TRUE(url);
    UInt8 buffer[64];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url.get(), true, buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), reinterpret_cast<const char*>(bytes));
    EXPECT_EQ(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle), nullptr) << "not text: no string";
}

TEST(CFURL, PathComponentOperations) {
    auto plugin = fileURL("/Library/Items/Actions.plugin", true);
    EXPECT_EQ(take(CFURLCopyLastPathComponent(plugin.get())), "Actions.plugin");
    EXPECT_EQ(take(CFURLCopyPathExtension(plugin.get())), "plugin");

    // Dropping the last component of a directory URL gives its parent, which is still marked as a
    // directory.
    auto parent = adoptCF(CFURLCreateCopyDeletingLastPathComponent(nullptr, plugin.get()));
    EXPECT_EQ(cf::utf8(CFURLGetString(parent.get())), "file:///Library/Items/");
    // Removing the extension keeps the trailing slash, and appending bundle puts the new extension
    // back before that slash.
    auto bare = adoptCF(CFURLCreateCopyDeletingPathExtension(nullptr, plugin.get()));
    EXPECT_EQ(cf::utf8(CFURLGetString(bare.get())), "file:///Library/Items/Actions/");
    auto extended = adoptCF(CFURLCreateCopyAppendingPathExtension(nullptr, bare.get(), CFSTR("bundle")));
    EXPECT_EQ(cf::utf8(CFURLGetString(extended.get())), "file:///Library/Items/Actions.bundle/");
    auto file =
        adoptCF(CFURLCreateCopyAppendingPathComponent(nullptr, parent.get(), CFSTR("read me.txt"), false));
    EXPECT_EQ(take(CFURLCopyFileSystemPath(file.get(), kCFURLPOSIXPathStyle)), "/Library/Items/read me.txt");

    struct Case {
        const char* path;
        const char* extension;
    } extensions[] = {
        {"/a/.profile", nullptr}, {"/a/name.", nullptr}, {"/a.b/c", nullptr}, {"/a/b.tar.gz", "gz"}};
    // An extension needs a non-empty name before the dot and text after it, in the last component
    // only. So .profile, name. and /a.b/c have none, and b.tar.gz has only gz.
    for (const Case& c : extensions) {
        // The temporary URL is released at the end of this statement; the extension is a separate
        // copy, which take then owns.
        CFStringRef extension = CFURLCopyPathExtension(fileURL(c.path, false).get());
        EXPECT_EQ(take(extension), c.extension ? c.extension : "<null>") << c.path;
    }
    auto root = fileURL("/", true);
    // The root's last component is / itself, and deleting it leaves the root unchanged.
    EXPECT_EQ(take(CFURLCopyLastPathComponent(root.get())), "/");
    auto stillRoot = adoptCF(CFURLCreateCopyDeletingLastPathComponent(nullptr, root.get()));
    EXPECT_TRUE(CFEqual(stillRoot.get(), root.get()));
}

TEST(CFURL, RelativePathsResolveAgainstTheCurrentDirectory) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    auto relative = fileURL("sub dir/file.txt", false);
    ASSERT_TRUE(relative);
    // A relative path gets a base URL, so its string holds only the relative part, while its
    // absolute form joins that part to the working directory.
    ASSERT_NE(CFURLGetBaseURL(relative.get()), nullptr);
    EXPECT_EQ(cf::utf8(CFURLGetString(relative.get())), "sub%20dir/file.txt");
    EXPECT_EQ(take(CFURLCopyFileSystemPath(relative.get(), kCFURLPOSIXPathStyle)), "sub dir/file.txt");
    auto absolute = adoptCF(CFURLCopyAbsoluteURL(relative.get()));
    // The working directory is joined with a slash unless it is / itself, which avoids a double
    // slash.
    std::string expected = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "sub dir/file.txt";
    EXPECT_EQ(take(CFURLCopyFileSystemPath(absolute.get(), kCFURLPOSIXPathStyle)), expected);
    EXPECT_TRUE(CFEqual(absolute.get(), fileURL(expected.c_str(), false).get()));
    EXPECT_TRUE(CFEqual(relative.get(), fileURL("sub dir/file.txt", false).get()));
}

TEST(CFURL, StringsWithBases) {
    auto base = adoptCF(CFURLCreateWithString(nullptr, CFSTR("http://host:80/a/b/c?q#f"), nullptr));
    ASSERT_TRUE(base);
    EXPECT_EQ(take(CFURLCopyHostName(base.get())), "host");
    EXPECT_EQ(take(CFURLCopyQueryString(base.get(), nullptr)), "q");
    struct Case {
        const char* relative;
        const char* resolved;
    } cases[] = {{"d", "http://host:80/a/b/d"},         {"../d", "http://host:80/a/d"},
                 {"/x/./y/../z", "http://host:80/x/z"}, {"?r", "http://host:80/a/b/c?r"},
                 {"//other/p", "http://other/p"},       {"file:///abs", "file:///abs"}};
    for (const Case& c : cases) {
        auto string = adoptCF(cf::createString(std::string_view(c.relative)));
        auto url = adoptCF(CFURLCreateWithString(nullptr, string.get(), base.get()));
        ASSERT_TRUE(url) << c.relative;
        auto absolute = adoptCF(CFURLCopyAbsoluteURL(url.get()));
        EXPECT_EQ(cf::utf8(CFURLGetString(absolute.get())), c.resolved) << c.relative;
    }
    // Each string holds a character that must be escaped in a URL, or a malformed escape, so
    // parsing gives null.
    for (const char* bad : {"has space", "bad%2", "bad%zz", "caf\xC3\xA9", "a\"b"}) {
        auto string = adoptCF(cf::createString(std::string_view(bad)));
        EXPECT_EQ(CFURLCreateWithString(nullptr, string.get(), nullptr), nullptr) << bad;
    }
}

TEST(CFURL, PercentEscapeHelpers) {
    // Spaces are escaped by default and ? is added through the extra set, while / is left as it
    // is.
    auto escaped = adoptCF(CFURLCreateStringByAddingPercentEscapes(nullptr, CFSTR("a b/c?d"), nullptr,
                                                                   CFSTR("?"), kCFStringEncodingUTF8));
    EXPECT_EQ(cf::utf8(escaped.get()), "a%20b/c%3Fd");
    // An empty set of characters to leave escaped decodes every escape, passing ? keeps %3F
    // encoded, and passing null decodes nothing.
    auto all = adoptCF(CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped.get(), CFSTR("")));
    EXPECT_EQ(cf::utf8(all.get()), "a b/c?d");
    auto keepQuestion =
        adoptCF(CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped.get(), CFSTR("?")));
    EXPECT_EQ(cf::utf8(keepQuestion.get()), "a b/c%3Fd");
    auto none = adoptCF(CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped.get(), nullptr));
    EXPECT_TRUE(CFEqual(none.get(), escaped.get()));
    // %C3 alone begins a two-byte UTF-8 sequence with nothing after it, so decoding fails with
    // null.
    EXPECT_EQ(CFURLCreateStringByReplacingPercentEscapes(nullptr, CFSTR("%C3"), CFSTR("")), nullptr)
        << "escapes that decode to invalid UTF-8";
}
