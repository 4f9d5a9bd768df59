// PressLog.cpp - an incremental count of matching lines in a file that only grows.
#include "PressLog.h"

namespace soak {

PressLog::PressLog(std::filesystem::path path, std::string prefix)
    : m_path(std::move(path)), m_prefix(std::move(prefix)) {}

size_t PressLog::count() {
    if (!m_stream.is_open()) {
        m_stream.open(m_path, std::ios::binary);
        if (!m_stream.is_open())
            return m_count;
    }
    m_stream.clear(); // past the old end-of-file there may be more now
    char chunk[64 * 1024];
    while (m_stream.read(chunk, sizeof chunk) || m_stream.gcount() > 0) {
        for (std::streamsize i = 0; i < m_stream.gcount(); ++i) {
            if (chunk[i] != '\n') {
                m_partialLine += chunk[i];
                continue;
            }
            if (m_partialLine.rfind(m_prefix, 0) == 0)
                ++m_count;
            m_partialLine.clear();
        }
    }
    return m_count;
}

} // namespace soak
