// PressLog.h - counting the lines a test plug-in appends to its log, reading only what is new each time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace soak {

class PressLog {
  public:
    // Counts the complete lines of `path` that begin with `prefix`; the file may not exist yet.
    PressLog(std::filesystem::path path, std::string prefix);

    // The count after reading what was appended since the last call.
    size_t count();

  private:
    std::filesystem::path m_path;
    std::string m_prefix;
    std::ifstream m_stream;
    std::string m_partialLine;
    size_t m_count = 0;
};

} // namespace soak
