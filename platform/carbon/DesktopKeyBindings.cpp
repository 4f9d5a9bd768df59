// DesktopKeyBindings.cpp - GTK accelerators and openbox keys parsed, openbox's rc.xml read.
#include "carbon/DesktopKeyBindings.h"

#include <Carbon/Events.h>

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace carbon {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Modifier names of both notations. Zero marks a modifier that no hot key can carry: a binding with
// it never collides with one of ours.
struct ModifierName {
    std::string_view name;
    uint32_t bit;
};

constexpr ModifierName kGtkModifiers[] = {
    {"Shift", shiftKey},
    {"Control", controlKey},
    {"Ctrl", controlKey},
    {"Ctl", controlKey},
    {"Primary", controlKey},
    {"Alt", optionKey},
    {"Mod1", optionKey},
    {"Meta", optionKey},
    {"Super", cmdKey},
    {"Mod4", cmdKey},
    {"Hyper", 0},
    {"Mod2", 0},
    {"Mod3", 0},
    {"Mod5", 0},
    {"Release", ~0u},
};

constexpr ModifierName kOpenboxModifiers[] = {
    {"S", shiftKey},     {"C", controlKey}, {"A", optionKey}, {"M", optionKey},
    {"Mod1", optionKey}, {"W", cmdKey},     {"Mod4", cmdKey}, {"H", 0},
    {"Mod2", 0},         {"Mod3", 0},       {"Mod5", 0},
};

// Adds the named modifier to the binding; false when the name is unknown or has no hot-key bit.
template <size_t N>
bool addModifier(const ModifierName (&table)[N], std::string_view name, DesktopKeyBinding& binding) {
    auto found = std::find_if(std::begin(table), std::end(table), [name](const ModifierName& entry) {
        return equalsIgnoringCase(entry.name, name);
    });
    if (found == std::end(table) || found->bit == 0)
        return false;
    if (found->bit != ~0u) // GTK's <Release> names when the binding fires, not a key.
        binding.modifiers |= found->bit;
    return true;
}

std::optional<DesktopKeyBinding> withKey(DesktopKeyBinding binding, std::string_view keyName) {
    auto code = virtualKeyCodeForKeysymName(keyName);
    if (!code)
        return std::nullopt;
    binding.virtualKeyCode = *code;
    return binding;
}

} // namespace

std::optional<DesktopKeyBinding> parseGtkAccelerator(std::string_view accelerator) {
    DesktopKeyBinding binding;
    while (!accelerator.empty() && accelerator.front() == '<') {
        size_t close = accelerator.find('>');
        if (close == std::string_view::npos)
            return std::nullopt;
        if (!addModifier(kGtkModifiers, accelerator.substr(1, close - 1), binding))
            return std::nullopt;
        accelerator.remove_prefix(close + 1);
    }
    if (accelerator.empty())
        return std::nullopt;
    return withKey(binding, accelerator);
}

std::optional<DesktopKeyBinding> parseOpenboxKey(std::string_view key) {
    size_t start = key.find_first_not_of(" \t\n");
    if (start == std::string_view::npos)
        return std::nullopt;
    key.remove_prefix(start);
    key = key.substr(0, key.find_first_of(" \t\n"));
    DesktopKeyBinding binding;
    // The key itself may be "-" (openbox writes "C-minus", but a bare dash after the last separator is
    // the key), so modifiers are the parts before the last dash that is not the last character.
    size_t dash;
    while ((dash = key.find('-')) != std::string_view::npos && dash + 1 < key.size()) {
        if (!addModifier(kOpenboxModifiers, key.substr(0, dash), binding))
            return std::nullopt;
        key.remove_prefix(dash + 1);
    }
    return withKey(binding, key);
}

namespace {

// Collects the key attribute of each <keybind> whose parent is <keyboard>; nested keybinds continue a
// chain and are not grabbed on their own.
struct OpenboxParseState {
    std::vector<std::string> elements;
    std::vector<DesktopKeyBinding> bindings;
};

void openboxStartElement(GMarkupParseContext*, const gchar* elementName, const gchar** attributeNames,
                         const gchar** attributeValues, gpointer userData, GError**) {
    auto* state = static_cast<OpenboxParseState*>(userData);
    bool topLevelKeybind = std::string_view(elementName) == "keybind" && !state->elements.empty() &&
                           state->elements.back() == "keyboard";
    state->elements.emplace_back(elementName);
    if (!topLevelKeybind)
        return;
    for (size_t i = 0; attributeNames[i]; ++i) {
        if (std::string_view(attributeNames[i]) != "key")
            continue;
        if (auto binding = parseOpenboxKey(attributeValues[i]))
            state->bindings.push_back(*binding);
    }
}

void openboxEndElement(GMarkupParseContext*, const gchar*, gpointer userData, GError**) {
    auto* state = static_cast<OpenboxParseState*>(userData);
    if (!state->elements.empty())
        state->elements.pop_back();
}

} // namespace

std::vector<DesktopKeyBinding> readOpenboxKeyBindings(const std::string& configurationPath) {
    std::ifstream file(configurationPath, std::ios::binary);
    if (!file)
        return {};
    std::stringstream contents;
    contents << file.rdbuf();
    std::string text = contents.str();

    OpenboxParseState state;
    GMarkupParser parser{};
    parser.start_element = openboxStartElement;
    parser.end_element = openboxEndElement;
    // The XML declaration and comments are passed over by the parser.
    GMarkupParseContext* context =
        g_markup_parse_context_new(&parser, G_MARKUP_IGNORE_QUALIFIED, &state, nullptr);
    GError* error = nullptr;
    bool parsed =
        g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error) &&
        g_markup_parse_context_end_parse(context, &error);
    g_markup_parse_context_free(context);
    if (error)
        g_error_free(error);
    if (!parsed)
        return {};
    return state.bindings;
}

} // namespace carbon
