// ConfigTestSupport.h - a main controller whose state tests can see, plug-ins laid out in a test home, the
// shared domain's file, and a stand-in agent port.
#pragma once

#include <KeyvaneController.h>
#include <KeyvaneIdentifiers.h>
#include <TempHome.h>

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace configtest {

namespace fs = std::filesystem;

// The real controller with its state opened up; opening the capture sheet for a command is recorded
// (the sheet itself is the window's business) but prepared as the controller does.
class ObservedController : public KeyvaneController {
  public:
    using KeyvaneController::mActiveHotKeyDialog;
    using KeyvaneController::mAEFileContext;
    using KeyvaneController::mAEFolderContext;
    using KeyvaneController::mAETextContext;
    using KeyvaneController::mContextFilePath;
    using KeyvaneController::mContextFolderPath;
    using KeyvaneController::mContextText;
    using KeyvaneController::mFileItemsMenu;
    using KeyvaneController::mFolderItemsMenu;
    using KeyvaneController::mLoadedPluginChain;
    using KeyvaneController::mPluginList;
    using KeyvaneController::mShortcutList;
    using KeyvaneController::mTextItemsMenu;

    // The application keeps loaded plug-ins for good; the test gives their instances back to stay
    // leak-free.
    ~ObservedController() override { releaseLoadedPlugins(this); }

    static void releaseLoadedPlugins(const KeyvaneController* controller) {
        for (const LoadedPlugin* loaded = controller->loadedPlugins(); loaded; loaded = loaded->next)
            (*loaded->interface)->Release(loaded->interface);
    }

    void showHotKeyDialogForMenuItem() override {
        ++sheetsOpened;
        KeyvaneController::showHotKeyDialogForMenuItem();
    }

    // The alerts the user would have seen: "message key: information".
    void tellUser(CFStringRef messageKey, CFStringRef information) override {
        auto text = [](CFStringRef string) {
            char buffer[4096] = "";
            if (string)
                CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
            return std::string(buffer);
        };
        toldUser.push_back(text(messageKey) + ": " + text(information));
    }

    int sheetsOpened = 0;
    std::vector<std::string> toldUser;
};

inline CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
}

inline std::string utf8(CFStringRef string) {
    if (!string)
        return "<null>";
    char buffer[2048];
    if (!CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<unconvertible>";
    return buffer;
}

inline fs::path userItemsFolder(const testsupport::TempHome& home) {
    return home.dataHome() / "contextual-menu-items";
}

// Copies a plug-in bundle the build made (a test plug-in, or an example when `example`) into the
// user's Contextual Menu Items folder.
inline fs::path installPlugin(const testsupport::TempHome& home, const std::string& name,
                              bool example = false) {
    fs::path built = example ? testsupport::bundleDir() / (name + ".plugin")
                             : testsupport::bundleDir() / "test-plugins" / (name + ".plugin");
    fs::path target = userItemsFolder(home) / (name + ".plugin");
    fs::create_directories(target.parent_path());
    fs::copy(built, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return target;
}

inline std::string domainName(CFStringRef domain) {
    return utf8(domain);
}

inline fs::path domainFile(const testsupport::TempHome& home, CFStringRef domain) {
    return home.configHome() / "preferences" / (domainName(domain) + ".plist");
}

// The domain's file as another process would read it; null when it is missing or not a plist.
inline CFRetainPtr<CFDictionaryRef> readDomainFile(const testsupport::TempHome& home, CFStringRef domain) {
    std::error_code error;
    if (!fs::exists(domainFile(home, domain), error))
        return nullptr;
    std::string bytes = testsupport::readFile(domainFile(home, domain));
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size())));
    CFRetainPtr<CFPropertyListRef> plist =
        adoptCF(CFPropertyListCreateWithData(kCFAllocatorDefault, data.get(), 0, nullptr, nullptr));
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
        return nullptr;
    return static_cast<CFDictionaryRef>(plist.get());
}

// Makes the shared preferences folder unwritable for as long as it lives: its permissions for a user,
// and for root (whom permissions do not stop) a plain file where the folder should be.
class UnwritablePreferencesFolder {
  public:
    explicit UnwritablePreferencesFolder(const testsupport::TempHome& home)
        : m_folder(home.configHome() / "preferences"), m_asRoot(::geteuid() == 0) {
        if (m_asRoot) {
            if (fs::exists(m_folder))
                fs::rename(m_folder, m_folder.string() + ".set-aside");
            testsupport::writeFile(m_folder, "not a folder");
        } else {
            fs::create_directories(m_folder);
            fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    ~UnwritablePreferencesFolder() {
        if (m_asRoot) {
            fs::remove(m_folder);
            if (fs::exists(m_folder.string() + ".set-aside"))
                fs::rename(m_folder.string() + ".set-aside", m_folder);
        } else {
            fs::permissions(m_folder, fs::perms::owner_all);
        }
    }
    UnwritablePreferencesFolder(const UnwritablePreferencesFolder&) = delete;
    UnwritablePreferencesFolder& operator=(const UnwritablePreferencesFolder&) = delete;

  private:
    fs::path m_folder;
    bool m_asRoot;
};

// Writes a domain's file as an older program would have left it.
inline void writeDomainFile(const testsupport::TempHome& home, CFStringRef domain,
                            const std::string& dictBody) {
    testsupport::writeFile(domainFile(home, domain),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
                               dictBody + "</dict>\n</plist>\n");
}

// A shortcut record in the plist text form.
inline std::string shortcutXML(const std::string& plugin, const std::string& submenu, const std::string& name,
                               const std::string& keyChar, int modifiers, int keyCode,
                               bool prefersText = false) {
    return "<dict><key>PLUGIN</key><string>" + plugin + "</string><key>SUBMENU</key><string>" + submenu +
           "</string><key>NAME</key><string>" + name + "</string><key>KEYCHAR</key><string>" + keyChar +
           "</string><key>MODIFIERS</key><integer>" + std::to_string(modifiers) +
           "</integer><key>KEYCODE</key><integer>" + std::to_string(keyCode) +
           "</integer><key>PREFERS_TEXT_CONTEXT</key>" + (prefersText ? "<true/>" : "<false/>") + "</dict>\n";
}

inline SInt32 intField(CFDictionaryRef record, CFStringRef key) {
    SInt32 value = -12345;
    CFTypeRef number = record ? CFDictionaryGetValue(record, key) : nullptr;
    if (number && CFGetTypeID(number) == CFNumberGetTypeID())
        CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &value);
    return value;
}

inline std::string stringField(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = record ? CFDictionaryGetValue(record, key) : nullptr;
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return "<absent>";
    return utf8(static_cast<CFStringRef>(value));
}

// "NAME@KEYCODE" for every record of a list, in order.
inline std::vector<std::string> describeList(CFArrayRef list) {
    std::vector<std::string> out;
    for (CFIndex index = 0; list && index < CFArrayGetCount(list); ++index) {
        auto record = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, index));
        out.push_back(stringField(record, CFSTR("NAME")) + "@" +
                      std::to_string(intField(record, CFSTR("KEYCODE"))));
    }
    return out;
}

// The agent's control port held by the test, counting the messages that arrive.
class StandInAgentPort {
  public:
    StandInAgentPort() {
        CFMessagePortContext context = {0, this, nullptr, nullptr, nullptr};
        m_port = adoptCF(CFMessagePortCreateLocal(kCFAllocatorDefault, CFSTR("QuenwickKeyvaneAgent32Port"),
                                                  &StandInAgentPort::received, &context, nullptr));
        if (m_port) {
            m_source = adoptCF(CFMessagePortCreateRunLoopSource(kCFAllocatorDefault, m_port.get(), 0));
            CFRunLoopAddSource(CFRunLoopGetCurrent(), m_source.get(), kCFRunLoopDefaultMode);
        }
    }
    ~StandInAgentPort() {
        if (m_source)
            CFRunLoopRemoveSource(CFRunLoopGetCurrent(), m_source.get(), kCFRunLoopDefaultMode);
        if (m_port)
            CFMessagePortInvalidate(m_port.get());
    }

    bool isOpen() const { return static_cast<bool>(m_port); }
    // Serves the port until `count` messages have come, or a generous deadline passes.
    bool waitForMessages(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (messages.size() < count && std::chrono::steady_clock::now() < deadline)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
        return messages.size() >= count;
    }
    // Sends a marker message of the test's own and serves the port until it arrives, so that
    // whatever the code under test sent before it has been counted too.
    bool settle() {
        CFRetainPtr<CFMessagePortRef> remote =
            adoptCF(CFMessagePortCreateRemote(kCFAllocatorDefault, CFSTR("QuenwickKeyvaneAgent32Port")));
        if (!remote || CFMessagePortSendRequest(remote.get(), kMarker, nullptr, 0, 0, nullptr, nullptr) != 0)
            return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
            for (size_t index = 0; index < messages.size(); ++index)
                if (messages[index] == kMarker) {
                    messages.erase(messages.begin() + static_cast<long>(index));
                    return true;
                }
        }
        return false;
    }

    std::vector<SInt32> messages;

  private:
    static constexpr SInt32 kMarker = 4242;

    static CFDataRef received(CFMessagePortRef, SInt32 messageID, CFDataRef, void* info) {
        static_cast<StandInAgentPort*>(info)->messages.push_back(messageID);
        return nullptr;
    }

    CFRetainPtr<CFMessagePortRef> m_port;
    CFRetainPtr<CFRunLoopSourceRef> m_source;
};

} // namespace configtest
