// TempHome.h - a throw-away home folder with the XDG variables pointed into it, for tests on real files.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Creates a fresh folder and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_RUNTIME_DIR and XDG_DATA_DIRS (two folders: "local" then "system") into it.
// The destructor restores nothing but removes the folder; each test makes its own.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path home() const { return m_root / "home"; }
    std::filesystem::path configHome() const { return home() / ".config"; }
    std::filesystem::path dataHome() const { return home() / ".local/share"; }
    std::filesystem::path localData() const { return m_root / "local/share"; }
    std::filesystem::path systemData() const { return m_root / "system/share"; }
    // The system's architecture library folder, beside its data folder (/usr/lib/<triplet> to /usr/share).
    std::filesystem::path systemArchLibrary() const { return m_root / "system" / MACPLATFORM_ARCH_LIBDIR; }

  private:
    std::filesystem::path m_root;
};

// Writes a file, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);
std::string readFile(const std::filesystem::path& path);

// A file of tests/fixtures, by its path below that folder.
std::filesystem::path fixture(const std::string& relative);
// Copies a file of tests/fixtures to `destination`, creating its folders.
void copyFixture(const std::string& relative, const std::filesystem::path& destination);

// Runs a shell command and returns its standard output; fails the test on a non-zero exit.
std::string runCommand(const std::string& command);

// The folder where the build lays out bundles (plug-ins built by CMake), from KEYVANE_BUNDLE_DIR.
std::filesystem::path bundleDir();

} // namespace testsupport
