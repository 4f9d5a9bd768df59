// WorkspaceTests.cpp - NSWorkspace hands a file to the named program, and refuses missing files and unknown
// programs.
#include "AppKitTestSupport.h"
#include "TempHome.h"

#include <AppKit/NSWorkspace.h>

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// Converts a std::string into an owned UTF-8 CFString.
CFRetainPtr<CFStringRef> cf(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

TEST(Workspace, OpensTheFileWithTheNamedProgram) {
    testsupport::TempHome home;
    // The space in the file name checks that the path reaches the program as a single argument.
    std::string document = (home.root() / "Example file.txt").string();
    std::string marker = (home.root() / "opened").string();
    std::string program = (home.root() / "opener").string();
    testsupport::writeFile(document, "text");
    // The script writes its first argument to a .tmp file and then renames it. The marker
    // therefore appears only once it is complete, and the poll never reads half a write.
    testsupport::writeFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + ".tmp' && mv '" + marker +
                                        ".tmp' '" + marker + "'\n");
    // The script has to be executable for openFile to run it.
    chmod(program.c_str(), 0755);

    NSWorkspace* workspace = NSWorkspace::sharedWorkspace();
    ASSERT_TRUE(workspace->openFile(cf(document).get(), cf(program).get()));
    // openFile returns before the program has run, so the test waits for the marker.
    ASSERT_TRUE(appkittest::runUntil([&] { return std::filesystem::exists(marker); }));
    EXPECT_EQ(testsupport::readFile(marker), document) << "the path with its space arrives as one argument";

    // A file that does not exist, a program that cannot be found and a null path each make
    // openFile return false.
    EXPECT_FALSE(workspace->openFile(cf(home.root().string() + "/missing.txt").get(), cf(program).get()));
    EXPECT_FALSE(workspace->openFile(cf(document).get(), CFSTR("no-such-program-anywhere")));
    EXPECT_FALSE(workspace->openFile(nullptr));
}

} // namespace
