// StringsFile.cpp - reading old-style strings files ("key" = "value";) in UTF-8 or UTF-16, skipping malformed
// entries.
#include <AppKit/NSBundle.h>

#include <glib.h>

#include <cstdint>

namespace {

// The text as UTF-8; empty when the bytes are not valid text in their encoding.
std::string decodeText(const std::string& bytes) {
    // byteAt reads through unsigned char, so the comparisons with 0xFF, 0xFE and the others hold
    // where char is signed.
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // FF FE marks little-endian UTF-16 and FE FF big-endian; bytes with neither mark are taken as
    // UTF-8.
    bool littleEndian = bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE;
    bool bigEndian = bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF;
    if (littleEndian || bigEndian) {
        std::u16string units;
        // Units start after the two mark bytes, and an odd last byte is dropped: with five bytes
        // only the pair at 2 and 3 is read, since 5 < 5 stops the loop.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            uint16_t unit = littleEndian ? uint16_t(byteAt(i) | (byteAt(i + 1) << 8))
                                         : uint16_t((byteAt(i) << 8) | byteAt(i + 1));
            units.push_back(char16_t(unit));
        }
        glong written = 0;
        // An unpaired surrogate makes g_utf16_to_utf8 fail, and then the whole file decodes to the
        // empty string and gives an empty table; `written` is the byte length of the result.
        gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(units.data()), glong(units.size()),
                                      nullptr, &written, nullptr);
        if (!utf8)
            return {};
        std::string text(utf8, size_t(written));
        g_free(utf8);
        return text;
    }
    // The UTF-8 mark EF BB BF is skipped when present.
    size_t start = bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF ? 3 : 0;
    std::string text = bytes.substr(start);
    // One invalid byte rejects the whole text, not just the entry that holds it.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return {};
    return text;
}

// The characters an unquoted token may hold, so that `Menu.title = OK;` needs no quotes.
bool isWordCharacter(char c) {
    return g_ascii_isalnum(c) || c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' ||
           c == '-';
}

class StringsParser {
  public:
    explicit StringsParser(const std::string& text) : m_text(text) {}

    // Each pass starts at an entry boundary and always moves forward: a good entry consumes its
    // semicolon and recoverFrom moves past `start`. A key seen twice keeps its last value.
    std::map<std::string, std::string> parse() {
        std::map<std::string, std::string> table;
        while (true) {
            skipSpaceAndComments();
            if (m_position >= m_text.size())
                break;
            size_t start = m_position;
            std::string key, value;
            if (readEntry(key, value))
                table[key] = value;
            else
                recoverFrom(start);
        }
        return table;
    }

  private:
    // key [= value] ;
    bool readEntry(std::string& key, std::string& value) {
        if (!readToken(key))
            return false;
        skipSpaceAndComments();
        // A key followed at once by a semicolon maps to itself: `"Cancel";` gives Cancel = Cancel.
        if (peek() == ';') {
            ++m_position;
            value = key;
            return true;
        }
        // Anything but `=` or `;` after the key makes the entry malformed.
        if (peek() != '=')
            return false;
        ++m_position;
        skipSpaceAndComments();
        if (!readToken(value))
            return false;
        skipSpaceAndComments();
        if (peek() != ';')
            return false;
        ++m_position;
        return true;
    }

    // After a malformed entry: on at the end of its line or after its semicolon, whichever is first,
    // so that an entry missing its semicolon costs only its own line.
    void recoverFrom(size_t start) {
        // Both searches begin at the entry's start. For `"a" = "b"` followed by a newline and `"c"
        // = "d";`, the first entry fails at the second line's quote, the newline comes before any
        // semicolon, and parsing resumes at `"c"`.
        size_t newline = m_text.find('\n', start);
        size_t semicolon = m_text.find(';', start);
        size_t stop = std::min(newline, semicolon);
        m_position = stop == std::string::npos ? m_text.size() : stop + 1;
    }

    // Past the end this gives the NUL character, which matches no quote, `=` or `;`, so callers
    // need no separate bounds test.
    char peek() const { return m_position < m_text.size() ? m_text[m_position] : '\0'; }

    // Whitespace and both comment styles may alternate any number of times; an unclosed block
    // comment swallows the rest of the text.
    void skipSpaceAndComments() {
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            if (g_ascii_isspace(c)) {
                ++m_position;
            } else if (m_text.compare(m_position, 2, "//") == 0) {
                size_t end = m_text.find('\n', m_position);
                m_position = end == std::string::npos ? m_text.size() : end + 1;
            } else if (m_text.compare(m_position, 2, "/*") == 0) {
                size_t end = m_text.find("*/", m_position + 2);
                m_position = end == std::string::npos ? m_text.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // A quoted token may be empty (`""`), but an unquoted one needs at least one word character.
    bool readToken(std::string& token) {
        token.clear();
        if (peek() == '"')
            return readQuoted(token);
        while (m_position < m_text.size() && isWordCharacter(m_text[m_position]))
            token.push_back(m_text[m_position++]);
        return !token.empty();
    }

    // g_unichar_to_utf8 writes at most six bytes, so eight is enough.
    static void appendCharacter(std::string& token, gunichar character) {
        char buffer[8];
        int length = g_unichar_to_utf8(character, buffer);
        token.append(buffer, size_t(length));
    }

    // n hex digits; false when fewer are there.
    bool readHex(int digits, unsigned& value) {
        // Digits build the value most significant first: `00e9` gives 0xE9, the character é.
        value = 0;
        for (int i = 0; i < digits; ++i) {
            char c = peek();
            if (!g_ascii_isxdigit(c))
                return false;
            value = value * 16 + unsigned(g_ascii_xdigit_value(c));
            ++m_position;
        }
        return true;
    }

    // Bytes outside escapes, newlines among them, are copied unchanged; any failure abandons the
    // whole entry.
    bool readQuoted(std::string& token) {
        ++m_position; // the opening quote
        while (m_position < m_text.size()) {
            char c = m_text[m_position++];
            if (c == '"')
                return true;
            if (c != '\\') {
                token.push_back(c);
                continue;
            }
            if (m_position >= m_text.size())
                return false;
            char escape = m_text[m_position++];
            switch (escape) {
            case 'n':
                token.push_back('\n');
                break;
            case 't':
                token.push_back('\t');
                break;
            case 'r':
                token.push_back('\r');
                break;
            case 'a':
                token.push_back('\a');
                break;
            case 'b':
                token.push_back('\b');
                break;
            case 'f':
                token.push_back('\f');
                break;
            case 'v':
                token.push_back('\v');
                break;
            case 'U':
            case 'u': {
                unsigned unit = 0;
                if (!readHex(4, unit))
                    return false;
                // A surrogate pair written as two escapes.
                bool escapeFollows =
                    m_text.compare(m_position, 2, "\\U") == 0 || m_text.compare(m_position, 2, "\\u") == 0;
                // A high surrogate followed by a low one becomes one character: \UD83D\UDE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (unit >= 0xD800 && unit < 0xDC00 && escapeFollows) {
                    size_t saved = m_position;
                    m_position += 2;
                    unsigned low = 0;
                    if (readHex(4, low) && low >= 0xDC00 && low < 0xE000) {
                        appendCharacter(token, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                        break;
                    }
                    // When the second escape is no low surrogate, the position goes back so that
                    // escape is read on its own, and the high unit then fails below as a lone
                    // surrogate.
                    m_position = saved;
                }
                if ((unit >= 0xD800 && unit < 0xE000) || unit == 0)
                    return false; // a lone surrogate or NUL is no text
                appendCharacter(token, unit);
                break;
            }
            default:
                // Up to three octal digits: \101 gives 65, the letter A; \0 and \000 fail the
                // entry.
                if (escape >= '0' && escape <= '7') {
                    unsigned value = unsigned(escape - '0');
                    for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i)
                        value = value * 8 + unsigned(m_text[m_position++] - '0');
                    if (value == 0)
                        return false;
                    appendCharacter(token, value);
                } else {
                    token.push_back(escape); // \" \\ \' and any other character stand for themselves
                }
                break;
            }
        }
        // The text ended inside the quotes.
        return false; // no closing quote
    }

    // Only a reference: the text must outlive the parser, which parseStringsTable ensures by
    // keeping `text` alive for the whole call.
    const std::string& m_text;
    size_t m_position = 0;
};

} // namespace

std::map<std::string, std::string> NSBundle::parseStringsTable(const std::string& bytes) {
    // Text that fails to decode is empty, so the result is an empty table.
    std::string text = decodeText(bytes);
    return StringsParser(text).parse();
}
