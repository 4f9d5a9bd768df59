// AgentDesktopSupport.h - the preferences file the agent reads, its control port, and XTest key presses, for
// the agent's end-to-end tests.
#pragma once

#include "AgentProcess.h"

#include <KeyvaneIdentifiers.h>
#include <TempHome.h>

#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace agentdesktop {

constexpr int kOptionKey = 0x0800;
constexpr int kControlKey = 0x1000;
// Virtual key codes and the X key codes of the same keys (evdev code + 8).
struct Key {
    int virtualCode;
    unsigned xCode;
};
constexpr Key kKeyA{0x00, 38};
constexpr Key kKeyF5{0x60, 71};
constexpr Key kKeyF6{0x61, 72};
constexpr Key kKeyF7{0x62, 73};
constexpr Key kKeyF8{0x64, 74};
constexpr Key kKeyF9{0x65, 75};
constexpr unsigned kXControl = 37;

inline const char* agentProgram() {
    return KEYVANE_AGENT_BUNDLE "/Contents/MacOS/KeyvaneAgent";
}

// The Recorder test plug-in's commands at the top of its menu and their IDs. The first shortcuts of
// writePreferences are bound to them, so the plug-in's "HandleSelection ID" line tells which ran.
struct RecorderCommand {
    const char* name;
    int commandID;
};
constexpr RecorderCommand kRecorderCommands[] = {{"Alpha", 1}, {"Gamma", 3}, {"Gamma Alternate", 4}};

// Copies the Recorder test plug-in into the user's Contextual Menu Items folder of the home; it logs
// its calls to the file named by KEYVANE_TEST_PLUGIN_LOG in the agent's environment.
inline void installRecorder(const std::filesystem::path& dataHome) {
    std::filesystem::path folder = dataHome / "contextual-menu-items" / "Recorder.plugin";
    std::filesystem::create_directories(folder);
    std::filesystem::copy(testsupport::bundleDir() / "test-plugins" / "Recorder.plugin", folder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// The lines a test plug-in has logged so far.
inline std::string readLog(const std::filesystem::path& log) {
    return std::filesystem::exists(log) ? testsupport::readFile(log) : "";
}

// Waits until the log holds `text` `count` times; false after a generous deadline.
inline bool waitForLog(const std::filesystem::path& log, const std::string& text, size_t count = 1) {
    return eventually([&] { return countOf(readLog(log), text) >= count; });
}

// Writes the shared domain's file as the configuration application leaves it: the shortcuts (all
// with Control, bound to the Recorder's commands, then "Command N") and, when given, the menu hot key with
// its modifiers (Control unless told). Replaced in one step, so a reader never sees half.
inline void writePreferences(const std::filesystem::path& configHome, const std::vector<Key>& shortcuts,
                             std::optional<Key> menuKey = std::nullopt, int menuModifiers = kControlKey) {
    SetKeyvaneIdentifiers();
    char domain[256];
    CFStringGetCString(kKeyvaneIdentifier, domain, sizeof domain, kCFStringEncodingUTF8);
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "<key>VERSION</key><integer>2</integer>\n<key>CM_SHORTCUTS</key>\n<array>\n";
    size_t n = 0;
    for (const Key& key : shortcuts) {
        std::string name =
            n < std::size(kRecorderCommands) ? kRecorderCommands[n].name : "Command " + std::to_string(n);
        ++n;
        plist += "<dict><key>PLUGIN</key><string>Recorder.plugin</string><key>SUBMENU</key><string>/</string>"
                 "<key>NAME</key><string>" +
                 name +
                 "</string>"
                 "<key>KEYCHAR</key><string>k</string><key>MODIFIERS</key><integer>" +
                 std::to_string(kControlKey) + "</integer><key>KEYCODE</key><integer>" +
                 std::to_string(key.virtualCode) +
                 "</integer><key>PREFERS_TEXT_CONTEXT</key><false/></dict>\n";
    }
    plist += "</array>\n";
    if (menuKey)
        plist += "<key>SHOW_MENU_SHORTCUT</key><dict><key>KEYCHAR</key><string>m</string><key>MODIFIERS</"
                 "key><integer>" +
                 std::to_string(menuModifiers) + "</integer><key>KEYCODE</key><integer>" +
                 std::to_string(menuKey->virtualCode) + "</integer></dict>\n";
    plist += "</dict>\n</plist>\n";
    std::filesystem::path file = configHome / "preferences" / (std::string(domain) + ".plist");
    testsupport::writeFile(file.string() + ".new", plist);
    std::filesystem::rename(file.string() + ".new", file);
}

#define kAgentPortName CFSTR("QuenwickKeyvaneAgent32Port")

inline bool agentPortIsServed() {
    CFRetainPtr<CFMessagePortRef> remote = adoptCF(CFMessagePortCreateRemote(nullptr, kAgentPortName));
    return static_cast<bool>(remote);
}

// The port is opened last in the agent's launch sequence: true once the agent serves it; false when the
// agent ended first or the deadline passed.
inline bool waitUntilServing(const ChildProcess& agent) {
    return eventually([&] { return agentPortIsServed() || !agent.isRunning(); }) && agent.isRunning();
}

// Starts the agent (`program`, the build's agent unless told otherwise) for the test home, its output in
// the home's logs folder; the test plug-ins log their calls to `pluginLog`. `overrides` go on top of the
// test's environment.
inline std::unique_ptr<ChildProcess> startAgent(const testsupport::TempHome& home,
                                                const std::filesystem::path& pluginLog,
                                                std::map<std::string, std::string> overrides = {},
                                                const std::string& program = agentProgram()) {
    overrides.emplace("KEYVANE_TEST_PLUGIN_LOG", pluginLog.string());
    auto agent =
        std::make_unique<ChildProcess>(program, std::vector<std::string>{}, home.root() / "logs", overrides);
    EXPECT_GT(agent->pid(), 0);
    return agent;
}

// startAgent, then waits until the agent serves its port; a failure shows the agent's errors.
inline std::unique_ptr<ChildProcess> startServingAgent(const testsupport::TempHome& home,
                                                       const std::filesystem::path& pluginLog,
                                                       std::map<std::string, std::string> overrides = {}) {
    auto agent = startAgent(home, pluginLog, std::move(overrides));
    EXPECT_TRUE(waitUntilServing(*agent)) << agent->errors();
    return agent;
}

// Sends a message the way the configuration application does: no reply awaited.
inline bool sendWithoutReply(SInt32 messageID) {
    CFRetainPtr<CFMessagePortRef> remote = adoptCF(CFMessagePortCreateRemote(nullptr, kAgentPortName));
    return remote && CFMessagePortSendRequest(remote.get(), messageID, nullptr, 0, 0, nullptr, nullptr) ==
                         kCFMessagePortSuccess;
}

// A request the agent ignores, answered once everything sent before it has been handled.
inline bool roundTrip() {
    CFRetainPtr<CFMessagePortRef> remote = adoptCF(CFMessagePortCreateRemote(nullptr, kAgentPortName));
    CFDataRef reply = nullptr;
    bool answered = remote && CFMessagePortSendRequest(remote.get(), 0, nullptr, 5, 20, kCFRunLoopDefaultMode,
                                                       &reply) == kCFMessagePortSuccess;
    if (reply)
        CFRelease(reply);
    return answered;
}

inline void pressWithControl(Key key) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeKeyEvent(display, kXControl, True, CurrentTime);
    XTestFakeKeyEvent(display, key.xCode, True, CurrentTime);
    XTestFakeKeyEvent(display, key.xCode, False, CurrentTime);
    XTestFakeKeyEvent(display, kXControl, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace agentdesktop
