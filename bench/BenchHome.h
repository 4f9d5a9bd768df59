// BenchHome.h - a throw-away home with the XDG folders pointed into it, for benchmarks on real files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class BenchHome {
  public:
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable std::string.
    // Every variable is set with overwrite on. Only the root folder is created; home, local and
    // system under it are not.
    BenchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "keyvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        setenv("HOME", (m_root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root / "home/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", userData().c_str(), 1);
        // Colon-separated search list with `local` ahead of `system`.
        setenv("XDG_DATA_DIRS", ((m_root / "local").string() + ":" + (m_root / "system").string()).c_str(),
               1);
    }
    ~BenchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // Copying is deleted so that only one object ever removes the tree.
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    std::filesystem::path userData() const { return m_root / "home/.local/share"; }

  private:
    std::filesystem::path m_root;
};
