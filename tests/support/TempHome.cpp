// TempHome.cpp - temporary home folders and small file helpers for tests.
#include "TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

TempHome::TempHome() {
    std::string pattern = (fs::temp_directory_path() / "keyvane-test-XXXXXX").string();
    // mkdtemp fills in the six X's of the pattern's own buffer and creates the folder; a null
    // result means nothing was made.
    char* made = mkdtemp(pattern.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    m_root = made;
    fs::create_directories(home());
    fs::create_directories(configHome());
    fs::create_directories(dataHome());
    fs::create_directories(localData());
    fs::create_directories(systemData());
    fs::create_directories(m_root / "runtime");
    // The runtime folder is owner-only (0700), as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    fs::permissions(m_root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("XDG_CACHE_HOME", (home() / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
    // Local comes before system, so a search of the data folders finds a local copy before a
    // system one.
    setenv("XDG_DATA_DIRS", (localData().string() + ":" + systemData().string()).c_str(), 1);
}

TempHome::~TempHome() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_root, ignored);
}

void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

fs::path fixture(const std::string& relative) {
    return fs::path(KEYVANE_TEST_FIXTURES) / relative;
}

void copyFixture(const std::string& relative, const fs::path& destination) {
    writeFile(destination, readFile(fixture(relative)));
}

// A missing or unreadable file gives an empty string rather than an error, and copyFixture then
// writes an empty file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run: " << command;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    // pclose returns a wait status, so a signal also counts as a failure; EXPECT lets the test go
    // on, and the output is still returned.
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << "command failed: " << command << "\n" << output;
    return output;
}

fs::path bundleDir() {
    // Gives an empty path when the variable is unset, which callers must check.
    const char* dir = getenv("KEYVANE_BUNDLE_DIR");
    return dir ? fs::path(dir) : fs::path();
}

} // namespace testsupport
