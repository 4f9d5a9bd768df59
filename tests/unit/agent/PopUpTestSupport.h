// PopUpTestSupport.h - a delegate with its pop-up fields open, the Recorder plug-in's log, and pasteboards
// for the tests.
#pragma once

#include "KeyvaneAgentDelegate.h"

#include <TempHome.h>

#include <AppKit/NSPasteboard.h>
#include <CoreFoundation/CoreFoundation.h>
#include <PluginLoader.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace popuptest {

// Converts UTF-8 text into a CFString owned by the returned pointer.
inline CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
}

// Same layout as the test plug-ins elsewhere: test-plugins/<name>.plugin under the bundle
// directory, as a directory URL.
inline CFRetainPtr<CFURLRef> testPluginURL(const std::string& name) {
    std::string path = (testsupport::bundleDir() / "test-plugins" / (name + ".plugin")).string();
    return adoptCF(
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, cfString(path).get(), kCFURLPOSIXPathStyle, true));
}

// kCFTypeArrayCallBacks makes the array retain each value, so the caller may release its own
// references afterwards. The const_cast only suits CFArrayCreate's parameter type.
inline CFRetainPtr<CFArrayRef> cfArray(const std::vector<CFTypeRef>& values) {
    return adoptCF(CFArrayCreate(kCFAllocatorDefault, const_cast<const void**>(values.data()),
                                 CFIndex(values.size()), &kCFTypeArrayCallBacks));
}

// The delegate with the fields the pop-up works on opened up.
class PopUpDelegate : public KeyvaneAgentDelegate {
  public:
    using KeyvaneAgentDelegate::mCMItemsMenu;
    using KeyvaneAgentDelegate::mContextDesc;
    using KeyvaneAgentDelegate::mFakeWindow;
    using KeyvaneAgentDelegate::mLoadedPluginChain;
    using KeyvaneAgentDelegate::mPluginList;
    using KeyvaneAgentDelegate::mPostMenuCleanupTimer;

    // The agent keeps loaded plug-ins for good; tests give their instances back to stay leak-free.
    ~PopUpDelegate() override {
        // Each entry's interface is released through its own function table, balancing the
        // instance that loading created.
        for (LoadedPlugin* loaded = mLoadedPluginChain; loaded; loaded = loaded->next)
            (*loaded->interface)->Release(loaded->interface);
    }

    // urls keeps each URL alive until cfArray has retained it. The new array replaces mPluginList,
    // so only the named plug-ins are offered.
    void usePlugins(const std::vector<std::string>& names) {
        std::vector<CFRetainPtr<CFURLRef>> urls;
        std::vector<CFTypeRef> values;
        for (const std::string& name : names) {
            urls.push_back(testPluginURL(name));
            values.push_back(urls.back().get());
        }
        mPluginList = cfArray(values);
    }
};

// What the Recorder plug-in wrote to its log, one entry per call.
class PluginLog {
  public:
    // Points the Recorder plug-in's log at plugin.log in the temporary home for the lifetime of
    // this object.
    explicit PluginLog(const testsupport::TempHome& home) : m_path(home.root() / "plugin.log") {
        setenv("KEYVANE_TEST_PLUGIN_LOG", m_path.c_str(), 1);
    }
    // Also clears the examine-status variable. Some tests set it directly, and it must not reach
    // the next test.
    ~PluginLog() {
        unsetenv("KEYVANE_TEST_PLUGIN_LOG");
        unsetenv("KEYVANE_TEST_PLUGIN_EXAMINE_STATUS");
    }
    // A missing file reads as empty. "Factory" lines are skipped, so the result lists only calls
    // made on the plug-in instance, not its loading.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(std::filesystem::exists(m_path) ? testsupport::readFile(m_path) : "");
        for (std::string line; std::getline(in, line);)
            if (line != "Factory")
                result.push_back(line);
        return result;
    }

  private:
    std::filesystem::path m_path;
};

// A unique pasteboard with a string, file names, or both; given back to the table by the holder.
class TestPasteboard {
  public:
    // Types are declared before any data is set, and only for what is present. A null text with no
    // files declares an empty list of types.
    TestPasteboard(const char* text, const std::vector<std::string>& files, bool filesAsArray = true) {
        std::vector<CFTypeRef> types;
        if (text)
            types.push_back(NSStringPboardType);
        if (!files.empty())
            types.push_back(NSFilenamesPboardType);
        m_board->declareTypes(cfArray(types).get(), nullptr);
        if (text)
            m_board->setString(cfString(text).get(), NSStringPboardType);
        if (files.empty())
            return;
        // With filesAsArray false only the first path is stored, as a plain string under the
        // file-names type.
        if (!filesAsArray) {
            m_board->setString(cfString(files.front()).get(), NSFilenamesPboardType);
            return;
        }
        std::vector<CFRetainPtr<CFStringRef>> paths;
        std::vector<CFTypeRef> values;
        for (const std::string& file : files) {
            paths.push_back(cfString(file));
            values.push_back(paths.back().get());
        }
        m_board->setPropertyList(cfArray(values).get(), NSFilenamesPboardType);
    }
    // Removes the uniquely named pasteboard so each instance cleans up after itself.
    ~TestPasteboard() { m_board->releaseGlobally(); }
    NSPasteboard* get() const { return m_board.get(); }

  private:
    // Each TestPasteboard gets its own uniquely named pasteboard, so cases never share data.
    NSRef<NSPasteboard> m_board = NSPasteboard::pasteboardWithUniqueName();
};

} // namespace popuptest
