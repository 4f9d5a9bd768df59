// SwayKeyBindings.cpp - sway's configuration language, as far as its key bindings go; key names through
// xkbcommon, as sway resolves them.
#include "carbon/SwayKeyBindings.h"

#include "carbon/KeyCodeTable.h"
#include "carbon/SwaySession.h"

#include <Carbon/Events.h>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <glob.h>
#include <iterator>
#include <map>
#include <sstream>

namespace carbon::sway {

namespace {

// Include nesting limit: the top configuration is parsed at depth 0, and an include line is
// followed only while depth is below 4. An include cycle therefore stops after four levels instead
// of recursing without end.
constexpr int kDeepestInclude = 4;
// Each included file is read up to 1 << 20 = 1048576 bytes; anything past that is cut off.
constexpr std::streamsize kLargestIncludedFile = 1 << 20;

struct ModifierName {
    std::string_view name;
    uint32_t bit; // 0: a modifier no hot key carries
};

// sway's names, whatever their case; each modifier has its xkb name and sway's short one.
constexpr ModifierName kModifiers[] = {
    {"Shift", shiftKey},  {"Control", controlKey},
    {"Ctrl", controlKey}, {"Mod1", optionKey},
    {"Alt", optionKey},   {"Mod4", cmdKey},
    {"Lock", 0},          {"Caps", 0},
    {"Mod2", 0},          {"Mod3", 0},
    {"Mod5", 0},
};

// Strings of different lengths are never equal. Each byte goes through unsigned char so that
// tolower stays defined for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only spaces, tabs and carriage returns are stripped. An empty or all-blank text gives an empty
// view, for example "  a b\t" becomes "a b".
std::string_view trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// Words split on blanks; a quoted word keeps its blanks and loses its quotes.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        // A quote only counts at the start of a word; a quote inside a word is kept as an ordinary
        // character. An empty quoted word "" still adds an empty word.
        if (line[i] == '"' || line[i] == '\'') {
            char quote = line[i++];
            while (i < line.size() && line[i] != quote)
                word += line[i++];
            // This steps past the closing quote. With no closing quote, the word takes the rest of
            // the line and i ends past the end, which stops the loop.
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        result.push_back(std::move(word));
    }
    return result;
}

// The virtual key code of a key sway names: a keysym name for bindsym, an xkb key code for bindcode.
std::optional<uint32_t> keyOf(const std::string& key, bool byCode) {
    // xkb key codes are evdev codes plus 8, so only 8 through 263 are accepted, for example "36"
    // looks up evdev code 28. Empty text, trailing characters and out-of-range numbers give
    // nothing.
    if (byCode) {
        char* end = nullptr;
        long code = std::strtol(key.c_str(), &end, 10);
        if (key.empty() || *end || code < 8 || code > 255 + 8)
            return std::nullopt;
        return virtualKeyCodeForEvdevCode(static_cast<uint16_t>(code - 8));
    }
    // The keysym is looked up whatever its case and then turned back into its canonical name, so
    // "return" and "RETURN" both reach the table as the keysym's own spelling.
    xkb_keysym_t keysym = xkb_keysym_from_name(key.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt; // a mouse button, or no key at all
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return std::nullopt;
    return virtualKeyCodeForKeysymName(name);
}

// "Mod4+Shift+Return" as a binding; nothing when it cannot collide with a hot key.
std::optional<DesktopKeyBinding> parseCombination(std::string_view combination, bool byCode) {
    DesktopKeyBinding binding;
    std::optional<std::string> key;
    size_t start = 0;
    // The loop runs once per '+'-separated part. The "<=" lets a final empty part after a trailing
    // '+' be seen.
    while (start <= combination.size()) {
        size_t plus = combination.find('+', start);
        // A trailing "+" is the plus key itself ("Mod4++" is not sway's, but "plus" is).
        std::string part(combination.substr(start, plus == std::string_view::npos ? plus : plus - start));
        start = plus == std::string_view::npos ? combination.size() + 1 : plus + 1;
        // Any empty part rejects the whole combination, whether it comes from a leading, doubled
        // or trailing '+'.
        if (part.empty())
            return std::nullopt;
        // Both the long and the short modifier names match, whatever their case. For example
        // "Mod4+Shift+Return" gives cmdKey | shiftKey with the key "Return".
        auto modifier =
            std::find_if(std::begin(kModifiers), std::end(kModifiers),
                         [&](const ModifierName& entry) { return equalsIgnoringCase(entry.name, part); });
        if (modifier != std::end(kModifiers)) {
            if (modifier->bit == 0)
                return std::nullopt;
            // A repeated modifier only sets its bit again.
            binding.modifiers |= modifier->bit;
            continue;
        }
        if (key)
            return std::nullopt; // a chord of several keys
        key = part;
    }
    if (!key)
        return std::nullopt; // modifiers alone
    auto code = keyOf(*key, byCode);
    if (!code)
        return std::nullopt;
    binding.virtualKeyCode = *code;
    return binding;
}

class Parser {
  public:
    explicit Parser(const IncludeReader& include) : m_include(include) {}

    // Each joined line is a comment, a set, a block, a bindsym or bindcode, or an include. Any
    // other line is skipped.
    void parse(std::string_view text, int depth) {
        std::vector<std::string> lines = joinedLines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = std::string(trim(lines[i]));
            if (line.empty() || line.front() == '#')
                continue;
            std::vector<std::string> parts = words(line);
            // The value is the rest of the raw line after the variable's name, so its spacing and
            // quotes stay. It is expanded with the variables known at this point, so a later set
            // of another variable does not change it.
            if (parts.size() >= 3 && parts[0] == "set") {
                size_t valueStart = line.find(parts[1]) + parts[1].size();
                m_variables[parts[1]] = expand(std::string(trim(line.substr(valueStart))));
                continue;
            }
            // Variables are expanded before splitting, so a value holding blanks becomes several
            // words.
            parts = words(expand(line));
            if (parts.empty())
                continue;
            if (parts.back() == "{") {
                bool bindingBlock = parts[0] == "bindsym" || parts[0] == "bindcode";
                size_t end = i + 1;
                // A line ending in '{' opens a level, and a line that is exactly "}" closes one.
                // The block ends when the count reaches 0; an unclosed block runs to the end of
                // the text.
                for (int open = 1; end < lines.size(); ++end) {
                    std::string_view inner = trim(lines[end]);
                    if (!inner.empty() && inner.back() == '{')
                        ++open;
                    else if (inner == "}" && --open == 0)
                        break;
                    // Only lines directly inside a bindsym or bindcode block become bindings. A
                    // nested block's opening line has already raised open to 2, so it is skipped
                    // too.
                    if (bindingBlock && open == 1 && !inner.empty() && inner.front() != '#') {
                        // Each line of the block follows the flags given before the brace.
                        std::vector<std::string> arguments(parts.begin() + 1, parts.end() - 1);
                        for (auto& word : words(expand(std::string(inner))))
                            arguments.push_back(std::move(word));
                        addBinding(parts[0] == "bindcode", arguments);
                    }
                }
                // Jumping to end also skips the closing brace. The lines of every other kind of
                // block are ignored entirely.
                i = end; // a mode's, bar's, input's or output's block holds no binding of the default mode
                continue;
            }
            if (parts[0] == "bindsym" || parts[0] == "bindcode") {
                bool byCode = parts[0] == "bindcode";
                parts.erase(parts.begin());
                addBinding(byCode, parts);
            } else if (parts[0] == "include" && parts.size() >= 2 && m_include && depth < kDeepestInclude) {
                for (const std::string& included : m_include(parts[1]))
                    parse(included, depth + 1);
            }
        }
    }

    // This moves the bindings out and can only be called on an rvalue Parser, once parsing is
    // done.
    std::vector<DesktopKeyBinding> bindings() && { return std::move(m_bindings); }

  private:
    // The carriage return is dropped before the backslash test, so CRLF continuations join too.
    // The backslash is removed with no blank added. An unfinished continuation at the end of the
    // text is kept as a line.
    static std::vector<std::string> joinedLines(std::string_view text) {
        std::vector<std::string> lines;
        std::string current;
        std::istringstream stream{std::string(text)};
        for (std::string line; std::getline(stream, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line.back() == '\\') {
                line.pop_back();
                current += line;
                continue;
            }
            lines.push_back(current + line);
            current.clear();
        }
        if (!current.empty())
            lines.push_back(current);
        return lines;
    }

    // Longer names first, so that $mod does not eat the start of $modifier.
    std::string expand(std::string line) const {
        // These are pointers into m_variables, which stays unchanged while the line is expanded.
        std::vector<const std::pair<const std::string, std::string>*> byLength;
        for (const auto& entry : m_variables)
            byLength.push_back(&entry);
        std::sort(byLength.begin(), byLength.end(),
                  [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
        for (auto* variable : byLength) {
            // The search resumes after the inserted value, so a value that contains the variable's
            // own name is not expanded again. Names are replaced anywhere in the line, not only at
            // word starts.
            for (size_t at = line.find(variable->first); at != std::string::npos;
                 at = line.find(variable->first, at + variable->second.size()))
                line.replace(at, variable->first.size(), variable->second);
        }
        return line;
    }

    // The words after "bindsym"/"bindcode": flags, the combination, the command.
    void addBinding(bool byCode, const std::vector<std::string>& arguments) {
        // The first word not starting with "--" is the combination; every word after it is the
        // command, and at least one is required.
        auto combination = std::find_if(arguments.begin(), arguments.end(),
                                        [](const std::string& word) { return word.rfind("--", 0) != 0; });
        if (combination == arguments.end() || std::next(combination) == arguments.end())
            return; // no combination, or no command to bind it to
        if (auto binding = parseCombination(*combination, byCode))
            m_bindings.push_back(*binding);
    }

    // Only a reference is held, so the reader must outlive the parser, as it does within
    // parseSwayKeyBindings.
    const IncludeReader& m_include;
    std::map<std::string, std::string> m_variables;
    std::vector<DesktopKeyBinding> m_bindings;
};

} // namespace

std::vector<DesktopKeyBinding> parseSwayKeyBindings(std::string_view configuration,
                                                    const IncludeReader& include) {
    Parser parser(include);
    parser.parse(configuration, 0);
    return std::move(parser).bindings();
}

std::vector<std::string> readSwayIncludes(const std::string& pattern) {
    std::string full = pattern;
    if (!full.empty() && full.front() != '/' && full.front() != '~') {
        const char* configHome = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        std::string base =
            configHome && *configHome ? configHome : std::string(home ? home : "") + "/.config";
        full = base + "/sway/" + full;
    }
    std::vector<std::string> texts;
    glob_t found{};
    // No match or a glob error gives an empty list. globfree runs either way on the
    // zero-initialised result.
    if (glob(full.c_str(), GLOB_TILDE, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::ifstream file(found.gl_pathv[i], std::ios::binary);
            // A file that cannot be opened reads 0 bytes and, like an empty file, is left out.
            std::string text(static_cast<size_t>(kLargestIncludedFile), '\0');
            file.read(text.data(), kLargestIncludedFile);
            text.resize(static_cast<size_t>(file.gcount()));
            if (!text.empty())
                texts.push_back(std::move(text));
        }
    }
    globfree(&found);
    return texts;
}

// With no session, no reply or no configuration text in the reply, the result is empty.
std::vector<DesktopKeyBinding> readSwayKeyBindings() {
    Session* session = Session::shared();
    if (!session)
        return {};
    std::string error;
    auto reply = session->request(SwayMessageType::getConfig, &error);
    auto text = reply ? textOfSwayConfigReply(*reply) : std::nullopt;
    if (!text)
        return {};
    return parseSwayKeyBindings(*text, readSwayIncludes);
}

// Modifiers are written in a fixed order (Mod4, Control, Mod1, Shift, Lock), and left and right
// variants give the same name. For example, cmdKey | shiftKey on a key named Return gives
// "Mod4+Shift+Return".
std::optional<std::string> swayCombination(uint32_t virtualKeyCode, uint32_t carbonModifiers) {
    auto key = keysymNameForVirtualKeyCode(virtualKeyCode);
    if (!key)
        return std::nullopt;
    std::string combination;
    if (carbonModifiers & cmdKey)
        combination += "Mod4+";
    if (carbonModifiers & (controlKey | rightControlKey))
        combination += "Control+";
    if (carbonModifiers & (optionKey | rightOptionKey))
        combination += "Mod1+";
    if (carbonModifiers & (shiftKey | rightShiftKey))
        combination += "Shift+";
    if (carbonModifiers & alphaLock)
        combination += "Lock+";
    return combination + *key;
}

} // namespace carbon::sway
