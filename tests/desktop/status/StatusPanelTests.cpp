// StatusPanelTests.cpp - the status panel on a display with a copy of the real agent, and its picture.
#include "StatusDesktopSupport.h"

#include "AgentProcess.h"
#include "SelectionAppProcess.h"

#include <StatusPanel.h>

#include <KeyvaneIdentifiers.h>
#include <TempHome.h>
#include <XvfbDisplay.h>

#include <AE/AEDataModel.h>
#include <AE/AppleEvents.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTextField.h>
#include <CoreFoundation/CFMessagePort.h>

#include <gtk/gtk.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

using namespace statusdesktop;
namespace fs = std::filesystem;

namespace {

// Builds a quit Apple event addressed by application signature and sends it; returns the error
// from creating the event, or else the status AESend gives. When no process carries the signature,
// AESend's status is what the first test expects to be procNotFound.
OSErr sendQuitTo(OSType signature) {
    AEAddressDesc address{typeNull, nullptr};
    // The address is built from the four bytes of the signature, and it is disposed of as soon as
    // the event exists.
    AECreateDesc(typeApplSignature, &signature, sizeof signature, &address);
    AppleEvent event{typeNull, nullptr};
    OSErr status = AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID,
                                      kAnyTransactionID, &event);
    AEDisposeDesc(&address);
    if (status != noErr)
        return status;
    AppleEvent reply{typeNull, nullptr};
    // kAENoReply makes the call return once the event is sent, not once it is handled, so callers
    // wait afterwards for the agent's output or its exit.
    status = AESend(&event, &reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    return status;
}

// The agent opens its control port last in its launch; by then it answers Apple events too.
bool agentServes() {
    // A remote port can be created only while some process has registered this name, so a non-null
    // port means the agent is serving; the reference is released on return, which lets runUntil
    // poll this freely.
    CFRetainPtr<CFMessagePortRef> port =
        adoptCF(CFMessagePortCreateRemote(nullptr, CFSTR("QuenwickKeyvaneAgent32Port")));
    return static_cast<bool>(port);
}

// Reads the whole memory map of the process and looks for the text anywhere in it; a shared
// library appears there once the process has mapped it. If the process is gone, the stream is
// empty and the result is false.
bool mapsContain(pid_t pid, const std::string& text) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream contents;
    contents << maps.rdbuf();
    return contents.str().find(text) != std::string::npos;
}

class StatusPanelTest : public ::testing::Test {
  protected:
    // The home member is built with the fixture, before SetUp runs, which meets
    // prepareInheritedEnvironment's need for the TempHome to exist; the environment is set before
    // anything is started, so every child inherits it.
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        prepareInheritedEnvironment();
        NSApplication::sharedApplication();
    }
    // Kills any agent copy a test left behind, because the next test counts copies of the program
    // and expects none or exactly one.
    void TearDown() override { killProcessesRunning(kAgentProgram); }

    // Every panel gets a one-second run of the default run-loop mode as its pause between checks,
    // so events keep being handled while the controller waits.
    StatusPanel loadPanel() {
        StatusPanel panel = LoadStatusPanel(std::make_unique<StatusController>(kTestAgentCode));
        EXPECT_TRUE(panel.nib) << "StatusPanel.ui loads";
        if (panel.controller)
            panel.controller->setPauseBetweenChecks(
                [] { CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false); });
        return panel;
    }
    // dynamic_cast gives null when the identifier is missing or names another kind of object;
    // callers assert on that null.
    NSButton* button(const StatusPanel& panel, const char* identifier) {
        return dynamic_cast<NSButton*>(panel.nib->objectWithIdentifier(identifier));
    }
    // "(missing)" is returned in place of a null field, so a failed expectation prints text
    // instead of crashing.
    std::string textOf(const StatusPanel& panel, const char* identifier) {
        auto* field = dynamic_cast<NSTextField*>(panel.nib->objectWithIdentifier(identifier));
        return field ? utf8(field->stringValue()) : "(missing)";
    }

    testsupport::TempHome home;
};

} // namespace

TEST_F(StatusPanelTest, TheQuitEventEndsTheRealAgentAfterItsTeardown) {
    agentdesktop::ChildProcess agent(kAgentProgram.string(), {}, home.root() / "logs");
    // Waits for the agent either to serve or to die; the trailing isRunning tells the two apart,
    // so an agent that exits during launch fails here with its error output.
    ASSERT_TRUE(runUntil([&] { return agentServes() || !agent.isRunning(); }) && agent.isRunning())
        << agent.errors();
    ASSERT_EQ(sendQuitTo(kTestAgentCode), noErr);
    EXPECT_TRUE(agent.waitForOutput("Keyvane Agent->quit requested")) << agent.output();
    // The event is only queued (kAENoReply), so the process's end has to be awaited separately.
    ASSERT_TRUE(runUntil([&] { return !agent.isRunning(); })) << agent.output() << agent.errors();
    // NSApplicationMain returned (status 0) only once the delegate's teardown has run.
    EXPECT_EQ(agent.terminate(), 0) << agent.errors();
    // With the agent gone, the same signature now reaches no process.
    EXPECT_EQ(sendQuitTo(kTestAgentCode), procNotFound);
}

TEST_F(StatusPanelTest, ThePanelStartsAndStopsTheAgent) {
    StatusPanel panel = loadPanel();
    ASSERT_TRUE(panel.controller);
    NSButton* observer = button(panel, "observerButton");
    ASSERT_NE(observer, nullptr);
    EXPECT_FALSE(panel.controller->observerRunningFlag());
    EXPECT_EQ(utf8(observer->title()), localized("Start"));
    EXPECT_EQ(textOf(panel, "observerText"), localized("Start_KeyvaneAgent"));
    // The icon the bundle declares, shown in the panel and given to the windows.
    NSImage* resting = NSImage::imageNamed(CFSTR("NSApplicationIcon"));
    ASSERT_NE(resting, nullptr) << "Info.plist names an icon the bundle has";
    NSImageView* shown = panel.controller->observerImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->image(), resting);
    EXPECT_EQ(NSApp->applicationIconImage(), resting);

    // The click has to start the agent before it returns: the count below is checked at once, with
    // no wait. processesRunning matches by device and inode, so exactly one copy of this program
    // is expected.
    observer->performClick();
    EXPECT_TRUE(panel.controller->observerRunningFlag());
    EXPECT_EQ(processesRunning(kAgentProgram).size(), 1u);
    EXPECT_EQ(utf8(observer->title()), localized("Stop"));
    EXPECT_EQ(textOf(panel, "observerText"), localized("Stop_KeyvaneAgent"));
    NSImage* faster = NSImage::imageNamed(CFSTR("faster.tiff"));
    ASSERT_NE(faster, nullptr);
    EXPECT_NE(faster, resting);
    EXPECT_EQ(NSApp->applicationIconImage(), faster) << "the icon says the hot keys work";
    EXPECT_EQ(shown->image(), faster);

    // Stop is clicked only after the port is served, which is the last step of the agent's launch,
    // so Stop meets a fully started agent.
    ASSERT_TRUE(runUntil(agentServes));
    observer->performClick();
    EXPECT_FALSE(panel.controller->observerRunningFlag());
    // Also checked with no wait, so Stop must end the process before performClick returns.
    EXPECT_TRUE(processesRunning(kAgentProgram).empty());
    EXPECT_EQ(utf8(observer->title()), localized("Start"));
    EXPECT_EQ(shown->image(), resting) << "after Stop the panel no longer says the hot keys work";
    EXPECT_EQ(NSApp->applicationIconImage(), resting);
}

// The agent only reads the shared domain: a damaged file stays in place for the configuration
// application to keep aside, and the agent's log names it once.
TEST_F(StatusPanelTest, TheAgentLogsADamagedPreferencesFileOnceAndLeavesItInPlace) {
    // Must run before kKeyvaneIdentifier is read to build the file name below.
    SetKeyvaneIdentifiers();
    const fs::path file = home.configHome() / "preferences" / (utf8(kKeyvaneIdentifier) + ".plist");
    fs::create_directories(file.parent_path());
    testsupport::writeFile(file, "not a property list");
    // The exact line, newline included, is later counted in the full output.
    const std::string line =
        "Keyvane Agent->preferences file " + file.string() + " is not valid, read as empty\n";

    agentdesktop::ChildProcess agent(kAgentProgram.string(), {}, home.root() / "logs");
    ASSERT_TRUE(runUntil([&] { return agentServes() || !agent.isRunning(); }) && agent.isRunning())
        << agent.errors();
    ASSERT_TRUE(agent.waitForOutput(line)) << agent.output();
    // A reload reads the domain again; the same damage is not logged again.
    CFRetainPtr<CFMessagePortRef> port =
        adoptCF(CFMessagePortCreateRemote(nullptr, CFSTR("QuenwickKeyvaneAgent32Port")));
    ASSERT_TRUE(port);
    // A one-way request: zero send and receive timeouts and no reply mode, so the call returns
    // once the message is sent, without an answer.
    ASSERT_EQ(CFMessagePortSendRequest(port.get(), 1, nullptr, 0, 0, nullptr, nullptr),
              kCFMessagePortSuccess);
    // Quitting and awaiting the exit makes the output complete before the lines are counted.
    ASSERT_EQ(sendQuitTo(kTestAgentCode), noErr);
    ASSERT_TRUE(runUntil([&] { return !agent.isRunning(); }));
    EXPECT_EQ(agent.terminate(), 0) << agent.errors();
    std::string output = agent.output();
    // The line was already seen at launch, so equal first and last positions mean it appears
    // exactly once.
    EXPECT_EQ(output.find(line), output.rfind(line)) << output;
    EXPECT_EQ(testsupport::readFile(file), "not a property list");
    // The damaged file is neither rewritten nor moved aside under a ".corrupt" name.
    EXPECT_FALSE(fs::exists(file.string() + ".corrupt"));
}

TEST_F(StatusPanelTest, AnAgentAlreadyRunningShowsStopWhenThePanelOpens) {
    agentdesktop::ChildProcess agent(kAgentProgram.string(), {}, home.root() / "logs");
    ASSERT_TRUE(runUntil([&] { return agentServes() || !agent.isRunning(); }) && agent.isRunning())
        << agent.errors();
    // The panel is loaded only after the agent serves, so it must detect an agent it did not
    // start.
    StatusPanel panel = loadPanel();
    ASSERT_TRUE(panel.controller);
    EXPECT_TRUE(panel.controller->observerRunningFlag());
    EXPECT_EQ(utf8(button(panel, "observerButton")->title()), localized("Stop"));

    // Quit elsewhere: the panel sees it when its window becomes key.
    ASSERT_EQ(sendQuitTo(kTestAgentCode), noErr);
    ASSERT_TRUE(runUntil([&] { return !agent.isRunning(); }));
    // Called directly instead of raising the window, to trigger the controller's fresh look at the
    // agent.
    panel.controller->windowDidBecomeKey(panel.window());
    EXPECT_FALSE(panel.controller->observerRunningFlag());
    EXPECT_EQ(utf8(button(panel, "observerButton")->title()), localized("Start"));
    EXPECT_EQ(agent.terminate(), 0) << agent.errors();
}

TEST_F(StatusPanelTest, TheLoginItemMakesTheSessionLaunchTheAgent) {
    StatusPanel panel = loadPanel();
    ASSERT_TRUE(panel.controller);
    NSButton* login = button(panel, "loginButton");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(utf8(login->title()), localized("Add"));
    login->performClick();
    EXPECT_TRUE(panel.controller->addedToLoginItemsFlag());
    EXPECT_EQ(utf8(login->title()), localized("Remove"));
    EXPECT_EQ(textOf(panel, "loginText"), localized("Remove_LoginItem"));

    // What the session does at login: the autostart entry's program opens the login items.
    std::string entry =
        testsupport::readFile(home.configHome() / "autostart/org.macplatform.login-items.desktop");
    // The search needs the Exec key to start a line after the first and its value to be quoted.
    size_t start = entry.find("\nExec=\"");
    ASSERT_NE(start, std::string::npos) << entry;
    // Seven is the length of the newline, "Exec=" and the opening quote, so start lands on the
    // program's first character.
    start += 7;
    // If no closing quote follows, find gives npos and substr takes the rest of the file.
    std::string launcher = entry.substr(start, entry.find('"', start) - start);
    agentdesktop::ChildProcess session(launcher, {}, home.root() / "logs");
    // The launcher is expected to exit on its own; only after that is the agent it opened awaited.
    ASSERT_TRUE(runUntil([&] { return !session.isRunning(); }));
    ASSERT_TRUE(runUntil([] { return !processesRunning(kAgentProgram).empty(); })) << session.errors();
    panel.controller->windowDidBecomeKey(panel.window());
    EXPECT_TRUE(panel.controller->observerRunningFlag());

    ASSERT_TRUE(runUntil(agentServes));
    button(panel, "observerButton")->performClick();
    EXPECT_FALSE(panel.controller->observerRunningFlag());
    login->performClick();
    EXPECT_FALSE(panel.controller->addedToLoginItemsFlag());
    EXPECT_EQ(utf8(login->title()), localized("Add"));
    // Once removed, the item has no index among the login items.
    EXPECT_EQ(panel.controller->getAddedToLoginItemsIndex(), -1);
}

TEST_F(StatusPanelTest, TheInstalledHelperIsLoadedByAFreshGtkApplicationAndRemovedAgain) {
    StatusPanel panel = loadPanel();
    ASSERT_TRUE(panel.controller);
    NSButton* helper = button(panel, "helperButton");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(utf8(helper->title()), localized("Install"));
    // The full path where the installed helper's library is expected; the same path is searched
    // for in the application's memory map.
    const std::string module =
        (home.home() / ".local/lib/input-managers/Quillpick/Quillpick.bundle/Contents/MacOS/libquillpick.so")
            .string();

    helper->performClick();
    // Installing is awaited in two parts: the controller's own check and the GTK settings file
    // that names the helper.
    ASSERT_TRUE(runUntil([&] {
        return panel.controller->isSelectionHelperInstalled() &&
               fs::exists(home.configHome() / "gtk-3.0/settings.ini");
    }));
    panel.controller->windowDidBecomeKey(panel.window());
    EXPECT_EQ(utf8(helper->title()), localized("Remove"));
    EXPECT_EQ(textOf(panel, "helperText"), localized("Remove_Quillpick"));
    {
        // Each SelectionAppProcess lives only within its block, so the first application has ended
        // before the helper is removed.
        quillpicktest::SelectionAppProcess
            application; // GTK_MODULES empty: only the settings name the helper
        ASSERT_TRUE(application.running());
        // "active" as the first line is the application's sign that it started up; the maps are
        // read only after that.
        ASSERT_EQ(application.nextLine(), "active");
        EXPECT_TRUE(mapsContain(application.pid(), module)) << "the application loaded the installed helper";
    }

    helper->performClick();
    ASSERT_TRUE(runUntil([&] { return !panel.controller->isSelectionHelperInstalled(); }));
    panel.controller->windowDidBecomeKey(panel.window());
    EXPECT_EQ(utf8(helper->title()), localized("Install"));
    {
        quillpicktest::SelectionAppProcess application;
        ASSERT_EQ(application.nextLine(), "active");
        // After removal only the library's file name is searched, so a copy loaded from any
        // location would still fail the check.
        EXPECT_FALSE(mapsContain(application.pid(), "libquillpick.so"));
    }
}

namespace {

// The line the panel shows for a file manager: the localized sentence with its name.
std::string fileManagerLine(const char* key, const std::string& name) {
    // Only the first "%@" is replaced; a sentence without one is returned as it is. For example,
    // "Open %@ now" with "Thunar" gives "Open Thunar now".
    std::string line = localized(key);
    size_t at = line.find("%@");
    return at == std::string::npos ? line : line.replace(at, 2, name);
}

} // namespace

TEST_F(StatusPanelTest, TheFileManagersRowShowsEachInstalledOneAndSeesAnExtensionPutInPlace) {
    fs::path bin = home.root() / "bin";
    testsupport::writeFile(bin / "thunar", "#!/bin/sh\n");
    ASSERT_EQ(chmod((bin / "thunar").c_str(), 0755), 0);
    fs::path thunarFolder = home.root() / "thunarx-3";
    // Nautilus started another way: its folder holds its own extensions beside Keyvane's.
    testsupport::writeFile(home.root() / "nautilus/keyvane-nautilus.so", "module");
    testsupport::writeFile(home.root() / "nautilus/libnautilus-image-properties.so", "its own");
    // Caja has neither a program in bin nor a folder, Thunar has a program but no extension yet,
    // and Nautilus has only its folder holding the extension.
    std::vector<FileManagerExtension> known{
        {"Thunar", "thunar", thunarFolder.string(), "keyvane-thunar.so", false},
        {"Caja", "caja", (home.root() / "caja").string(), "keyvane-caja.so", true},
        {"Nautilus", "nautilus", (home.root() / "nautilus").string(), "keyvane-nautilus.so", true},
    };
    auto controller = std::make_unique<StatusController>(kTestAgentCode);
    controller->setFileManagers(known, bin.string());
    StatusPanel panel = LoadStatusPanel(std::move(controller));
    ASSERT_TRUE(panel.controller && panel.window());
    auto* row = dynamic_cast<NSTextField*>(panel.nib->objectWithIdentifier("fileManagersText"));
    ASSERT_NE(row, nullptr);

    // Caja is not installed here: no line. Thunar's extension is missing, and the package lacks it.
    EXPECT_EQ(utf8(row->stringValue()),
              fileManagerLine("FileManager_Extension_Missing_NotPackaged", "Thunar") + "\n\n" +
                  fileManagerLine("FileManager_Extension_InPlace", "Nautilus"));
    EXPECT_FALSE(row->isHidden());
    // Guards against a localized sentence whose placeholder was left unreplaced.
    EXPECT_EQ(utf8(row->stringValue()).find("%@"), std::string::npos);

    // Installed while the panel was open but not in front: it shows when the window becomes key.
    testsupport::writeFile(thunarFolder / "keyvane-thunar.so", "module");
    // This time the window is raised for real and its key state awaited, so the controller's
    // refresh comes through the actual notification.
    panel.window()->makeKeyAndOrderFront();
    ASSERT_TRUE(runUntil([&] { return panel.window()->isKeyWindow(); }));
    EXPECT_EQ(utf8(row->stringValue()), fileManagerLine("FileManager_Extension_InPlace", "Thunar") + "\n\n" +
                                            fileManagerLine("FileManager_Extension_InPlace", "Nautilus"));

    // No file manager installed: the row takes no room.
    auto bare = std::make_unique<StatusController>(kTestAgentCode);
    // Caja alone, with no program in bin, leaves the row with nothing to show.
    bare->setFileManagers({{"Caja", "caja", (home.root() / "caja").string(), "keyvane-caja.so", true}},
                          bin.string());
    StatusPanel barePanel = LoadStatusPanel(std::move(bare));
    ASSERT_TRUE(barePanel.controller);
    auto* bareRow = dynamic_cast<NSTextField*>(barePanel.nib->objectWithIdentifier("fileManagersText"));
    ASSERT_NE(bareRow, nullptr);
    EXPECT_TRUE(bareRow->isHidden());
}

TEST_F(StatusPanelTest, TheBezelChoiceIsSelectedAtStartAndAPictureOfThePanelIsKept) {
    SetKeyvaneIdentifiers();
    // A stored title that matches no item in the popup.
    CFPreferencesSetAppValue(CFSTR("BEZEL_IMAGE"), CFSTR("no such picture"), kKeyvaneIdentifier);
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    {
        StatusPanel panel = loadPanel();
        ASSERT_TRUE(panel.controller);
        EXPECT_EQ(panel.controller->bezelPopup()->indexOfSelectedItem(), -1)
            << "an unknown title selects nothing";
    }
    // A null value removes the key; synchronizing writes the change before the next panel reads
    // it.
    CFPreferencesSetAppValue(CFSTR("BEZEL_IMAGE"), nullptr, kKeyvaneIdentifier);
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);

    StatusPanel panel = loadPanel();
    ASSERT_TRUE(panel.controller && panel.window());
    NSPopUpButton* popup = panel.controller->bezelPopup();
    ASSERT_NE(popup, nullptr);
    // With no stored choice, the first item, None, is selected.
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    EXPECT_EQ(utf8(popup->titleOfSelectedItem()), localized("None"));
    EXPECT_GT(popup->numberOfItems(), 1) << "the agent's bezel pictures follow None";

    panel.window()->makeKeyAndOrderFront();
    ASSERT_TRUE(runUntil([&] { return panel.window()->isKeyWindow(); }));
    // Gives the window time to paint before the screen is read.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.3, false); // let it draw
    GdkWindow* drawn = gtk_widget_get_window(panel.window()->nativeWindow());
    ASSERT_NE(drawn, nullptr);
    GdkRectangle frame{};
    // The frame extents include the window manager's decorations, so the picture shows the whole
    // framed window.
    gdk_window_get_frame_extents(drawn, &frame);
    // The window is copied from the root window at the frame's position, so the picture shows what
    // is actually on the display.
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), frame.x, frame.y,
                                                    frame.width, frame.height);
    ASSERT_NE(picture, nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(picture, STATUS_PANEL_SCREENSHOT, "png", &error, nullptr))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(picture);
    // A PNG over 1000 bytes is taken as a picture with content and not just an empty image.
    EXPECT_GT(fs::file_size(STATUS_PANEL_SCREENSHOT), 1000u);
}
