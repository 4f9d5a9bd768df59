// PopUpDesktopTests.cpp - the real agent's pop-up: its hot key with XTest keys, keyvane-menu, and Services
// requests with Finder in front or not.
#include "AgentDesktopSupport.h"

#include <HandPress.h>
#include <XvfbDisplay.h>

#include <AppKit/NSServices.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <thread>

using namespace agentdesktop;
namespace fs = std::filesystem;

namespace {

// The agent's standard output is expected to hold this line once per menu it shows.
constexpr const char* kMenuLine = "Keyvane Agent->showContextualMenu";
// The Services item title that NSPerformService is asked to run.
constexpr const char* kServiceTitle = "Keyvane/Show Contextual Menu Items";
// prepare moves the pointer here before the agent starts; menus must come up within 40 pixels of
// it on each axis.
constexpr int kPointerX = 300;
constexpr int kPointerY = 200;

std::string keyvaneMenu() {
    return KEYVANE_AGENT_BUNDLE "/Contents/MacOS/keyvane-menu";
}

// The program's file name becomes the process name, so "Finder" gives <dir>/front-Finder/Finder.
std::string frontWindowProgram(const std::string& name) {
    return std::string(KEYVANE_FRONT_WINDOW_DIR) + "/front-" + name + "/" + name;
}

// Installed globally by menusOnScreen. A child window can disappear between XQueryTree and the
// later lookups, and Xlib's default handler would end the test on the resulting error.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
} // a window may go while it is looked at

// Whether the toolkit marked the window as a pop-up menu (an override-redirect window alone may be
// the invisible 4 x 4 one, or the 10 x 10 one the toolkit maps off screen when it cannot grab).
bool isPopUpMenu(Display* display, Window window) {
    // Reads at most 8 atoms of _NET_WM_WINDOW_TYPE. A window without the property leaves data null
    // and counts as not a menu.
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom popUpMenu = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, type, 0, 8, False, XA_ATOM, &actualType, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long index = 0; index < count; ++index)
            found = found || atoms[index] == popUpMenu;
    }
    if (data)
        XFree(data);
    return found;
}

// Where the pop-up menus on screen are, by their top left corner: mapped override-redirect windows
// of the pop-up-menu type, on screen and larger than the invisible window.
std::vector<std::pair<int, int>> menusOnScreen() {
    // Opens its own display connection on each call and looks only at the root's direct children.
    // A window counts when it is override-redirect, viewable, larger than 10 pixels each way,
    // reaches past 0 on both axes, and is typed as a pop-up menu. For example, a window at x = -20
    // with width 15 ends at -5 and is skipped.
    std::vector<std::pair<int, int>> menus;
    XSetErrorHandler(ignoreXErrors);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return menus;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned index = 0; index < count; ++index) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[index], &attributes) ||
                !attributes.override_redirect || attributes.map_state != IsViewable ||
                attributes.width <= 10 || attributes.height <= 10 || attributes.x + attributes.width <= 0 ||
                attributes.y + attributes.height <= 0 || !isPopUpMenu(display, children[index]))
                continue;
            menus.emplace_back(attributes.x, attributes.y);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return menus;
}

// Whether another client holds the keyboard, as a tracking menu does.
bool keyboardIsGrabbed() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The test grabs the keyboard itself: GrabSuccess means nobody else held it, so the grab is
    // released at once. Only AlreadyGrabbed counts as held; other results such as GrabFrozen or
    // GrabNotViewable do not.
    int result =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return result == AlreadyGrabbed;
}

void movePointer(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Screen -1 means the current screen. XSync makes sure the motion has reached the server
    // before the connection closes.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

void typeKeys(const std::vector<KeySym>& keysyms) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (KeySym keysym : keysyms) {
        // Each key is pressed and released in order, and one XSync at the end sends them all.
        KeyCode code = XKeysymToKeycode(display, keysym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// The menu hot key (Control-F6) and then Escape, in one batch: the press reaches the agent while the
// menu that the first one opened is closing.
void pressMenuKeyAfterEscape() {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, CurrentTime);
    // Control is held around the whole F6 press and release, so the agent sees Control-F6.
    // Everything goes out with a single XSync, so the press follows the Escape without a pause.
    XTestFakeKeyEvent(display, kXControl, True, CurrentTime);
    XTestFakeKeyEvent(display, kKeyF6.xCode, True, CurrentTime);
    XTestFakeKeyEvent(display, kKeyF6.xCode, False, CurrentTime);
    XTestFakeKeyEvent(display, kXControl, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// Down highlights the first item and Return chooses it, which the plugin logs as "HandleSelection
// 1".
const std::vector<KeySym> kChooseFirst = {XK_Down, XK_Return};

class PopUpDesktopBase {
  protected:
    void prepare(const char* systemVersion) {
        // Links the Recorder plugin into this home's contextual-menu-items folder and sets F6 as
        // the menu key with an empty list of other keys. The given SystemVersion is written to the
        // system plist, and this string is the only thing that differs between the two
        // parametrized cases.
        fs::create_directories(home.dataHome() / "contextual-menu-items");
        fs::create_symlink(testsupport::bundleDir() / "test-plugins/Recorder.plugin",
                           home.dataHome() / "contextual-menu-items/Recorder.plugin");
        writePreferences(home.configHome(), {}, kKeyF6);
        testsupport::writeFile(
            home.configHome() / "preferences/org.macplatform.system.plist",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>SystemVersion</key><string>") +
                systemVersion + "</string></dict></plist>\n");
        movePointer(kPointerX, kPointerY);
    }

    std::unique_ptr<ChildProcess> startAgent(const std::map<std::string, std::string>& overrides = {}) {
        // The overrides and the plugin log path are forwarded to startServingAgent.
        return startServingAgent(home, pluginLogPath(), overrides);
    }

    fs::path pluginLogPath() const { return home.root() / "plugin.log"; }
    std::string pluginLog() const {
        // Returns an empty string while the plugin has not yet created its log, so counts start at
        // 0 rather than failing on a read.
        return fs::exists(pluginLogPath()) ? testsupport::readFile(pluginLogPath()) : std::string();
    }
    // `count` lets a caller wait for the n-th occurrence, for example 2 for the second
    // PostMenuCleanup.
    bool waitForLog(const std::string& text, size_t count = 1) const {
        return eventually([&] { return countOf(pluginLog(), text) >= count; });
    }
    // A menu on screen that has taken the keyboard, so keys typed now reach it.
    static bool waitForMenu() {
        // Both conditions are needed: a menu that is mapped but has not yet grabbed the keyboard
        // would miss keys typed at it.
        return eventually([] { return !menusOnScreen().empty() && keyboardIsGrabbed(); });
    }
    static bool waitForNoMenu() {
        return eventually([] { return menusOnScreen().empty(); });
    }

    testsupport::TempHome home;
};

class PopUpHotKey : public PopUpDesktopBase, public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        prepare(GetParam());
    }
};

std::string versionName(const ::testing::TestParamInfo<const char*>& info) {
    // Only names the cases: "10.5.8" is reported as InvisiblePopUpButton and every other version
    // as DirectPopUp.
    return std::string(info.param) == "10.5.8" ? "InvisiblePopUpButton" : "DirectPopUp";
}

class ServicesEntry : public PopUpDesktopBase, public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        prepare("10.6.8");
    }
};

} // namespace

// Each TEST_P of PopUpHotKey therefore runs once per version.
INSTANTIATE_TEST_SUITE_P(SystemVersions, PopUpHotKey, ::testing::Values("10.5.8", "10.6.0"), versionName);

TEST_P(PopUpHotKey, TheMenuComesUpAtThePointerAndAChoiceRunsOnceThenCleansUp) {
    auto agent = startAgent();
    pressWithControl(kKeyF6);
    ASSERT_TRUE(waitForMenu()) << agent->output() << agent->errors();
    std::vector<std::pair<int, int>> menus = menusOnScreen();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_NEAR(menus[0].first, kPointerX, 40);
    EXPECT_NEAR(menus[0].second, kPointerY, 40);

    typeKeys(kChooseFirst);
    ASSERT_TRUE(waitForLog("PostMenuCleanup")) << pluginLog();
    EXPECT_TRUE(waitForNoMenu());
    EXPECT_EQ(countOf(pluginLog(), "ExamineContext"), 1u) << pluginLog();
    // The trailing space keeps a line such as "HandleSelection 10" from being counted.
    EXPECT_EQ(countOf(pluginLog(), "HandleSelection 1 "), 1u) << pluginLog();
    EXPECT_EQ(countOf(pluginLog(), "PostMenuCleanup"), 1u) << pluginLog();
    // Requires the choice to be logged before the clean-up.
    EXPECT_LT(pluginLog().find("HandleSelection"), pluginLog().find("PostMenuCleanup"));
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// Pressed as a hand presses it, tapped or held, the key brings the menu up every time: after a choice
// and after Escape (once the clean-up of a close without a choice is over).
TEST_P(PopUpHotKey, EveryPressTappedOrHeldBringsTheMenuUp) {
    using testsupport::Hold;
    using testsupport::pressLikeAHand;
    auto agent = startAgent();
    struct Round {
        Hold hold;
        bool choose;
    };
    // Seven rounds mix held and tapped presses with choosing and closing; three of them choose, so
    // the final checks expect 7 examinations, 3 selections and 7 clean-ups.
    const Round rounds[] = {{Hold::held, false}, {Hold::held, false},   {Hold::tapped, true},
                            {Hold::held, true},  {Hold::tapped, false}, {Hold::tapped, false},
                            {Hold::held, true}};
    size_t cleanups = 0, choices = 0;
    for (const Round& round : rounds) {
        // The round number is taken before `cleanups` is incremented, so failure messages count
        // presses from 0.
        size_t index = cleanups;
        std::string hold = round.hold == Hold::held ? "held" : "tapped";
        // Each press must return an empty string, otherwise the test stops at that round.
        ASSERT_EQ(pressLikeAHand({"Control_L"}, "F6", round.hold), "");
        ASSERT_TRUE(waitForMenu()) << "press " << index << " (" << hold << ")\n"
                                   << pluginLog() << agent->output() << agent->errors();
        if (round.choose) {
            ASSERT_EQ(pressLikeAHand({}, "Down", Hold::tapped), "");
            ASSERT_EQ(pressLikeAHand({}, "Return", Hold::tapped), "");
            ++choices;
        } else {
            ASSERT_EQ(pressLikeAHand({}, "Escape", Hold::tapped), "");
        }
        // Waiting for this round's clean-up and for the menu to disappear keeps the next press
        // from landing while the previous menu is still closing.
        ASSERT_TRUE(waitForLog("PostMenuCleanup", ++cleanups)) << "press " << index << "\n" << pluginLog();
        ASSERT_TRUE(waitForNoMenu());
    }
    EXPECT_EQ(countOf(pluginLog(), "ExamineContext"), std::size(rounds)) << pluginLog();
    EXPECT_EQ(countOf(pluginLog(), "HandleSelection 1 "), choices) << pluginLog();
    EXPECT_EQ(countOf(pluginLog(), "PostMenuCleanup"), std::size(rounds)) << pluginLog();
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_P(PopUpHotKey, ClosingWithoutAChoiceCleansUpLaterAndAPressUntilThenDoesNothing) {
    auto agent = startAgent();
    pressWithControl(kKeyF6);
    ASSERT_TRUE(waitForMenu()) << agent->output() << agent->errors();

    // The press arrives while the first menu is closing. Afterwards the checks require just one
    // ExamineContext and one menu line, so that press must have been ignored.
    pressMenuKeyAfterEscape();
    ASSERT_TRUE(waitForLog("PostMenuCleanup")) << pluginLog();
    EXPECT_TRUE(menusOnScreen().empty());
    EXPECT_EQ(countOf(pluginLog(), "HandleSelection"), 0u) << pluginLog();
    EXPECT_EQ(countOf(pluginLog(), "ExamineContext"), 1u) << "the press within the second did nothing";
    EXPECT_EQ(countOf(agent->output(), kMenuLine), 1u) << agent->output();

    // Once cleaned up, the hot key works again.
    pressWithControl(kKeyF6);
    // After the clean-up, a new press is expected to bring up a second menu, which Escape then
    // closes.
    ASSERT_TRUE(waitForMenu()) << agent->output();
    typeKeys({XK_Escape});
    ASSERT_TRUE(waitForLog("PostMenuCleanup", 2)) << pluginLog();
    EXPECT_EQ(countOf(pluginLog(), "ExamineContext"), 2u);
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_P(PopUpHotKey, NothingOfferedShowsNothingAndTheNextPressWorks) {
    // With this override the test expects the examination to be logged but no menu and no
    // clean-up, for both presses.
    auto agent = startAgent({{"KEYVANE_TEST_PLUGIN_EXAMINE_STATUS", "-50"}});
    pressWithControl(kKeyF6);
    ASSERT_TRUE(waitForLog("ExamineContext")) << agent->output() << agent->errors();
    ASSERT_TRUE(roundTrip()); // the press has been handled in full
    EXPECT_TRUE(menusOnScreen().empty());

    pressWithControl(kKeyF6);
    ASSERT_TRUE(waitForLog("ExamineContext", 2)) << pluginLog();
    ASSERT_TRUE(roundTrip());
    EXPECT_TRUE(menusOnScreen().empty());
    EXPECT_EQ(countOf(pluginLog(), "PostMenuCleanup"), 0u) << "no clean-up for a menu never shown";
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_F(ServicesEntry, KeyvaneMenuPopsTheMenuUpForTextOrFiles) {
    auto agent = startAgent();
    auto text = std::make_unique<ChildProcess>(
        keyvaneMenu(), std::vector<std::string>{"--text", "from a terminal"}, home.root() / "logs");
    // keyvane-menu is started without the hot key; its text request alone must bring the menu up.
    ASSERT_TRUE(waitForMenu()) << agent->output() << agent->errors() << text->errors();
    typeKeys(kChooseFirst);
    ASSERT_TRUE(waitForLog("PostMenuCleanup")) << pluginLog();
    EXPECT_EQ(countOf(pluginLog(), "ExamineContext utxt from a terminal"), 1u) << pluginLog();
    EXPECT_EQ(countOf(pluginLog(), "HandleSelection 1 utxt from a terminal"), 1u) << pluginLog();
    // The request ends by itself once the choice is made, and terminate then reports its exit
    // status of 0.
    ASSERT_TRUE(eventually([&] { return !text->isRunning(); }));
    EXPECT_EQ(text->terminate(), 0) << text->errors();

    ASSERT_TRUE(waitForNoMenu());
    testsupport::writeFile(home.root() / "one.txt", "1");
    fs::create_directories(home.root() / "a folder");
    // "--" ends the options, and three paths follow, one of which ("missing") is never created.
    // The test expects the examination to report a list of 2.
    auto files = std::make_unique<ChildProcess>(
        keyvaneMenu(),
        std::vector<std::string>{"--", (home.root() / "one.txt").string(), (home.root() / "missing").string(),
                                 (home.root() / "a folder").string()},
        home.root() / "logs");
    ASSERT_TRUE(waitForLog("ExamineContext list")) << pluginLog() << files->errors();
    ASSERT_TRUE(waitForMenu());
    typeKeys({XK_Escape});
    ASSERT_TRUE(eventually([&] { return !files->isRunning(); }));
    EXPECT_EQ(files->terminate(), 0) << files->errors();
    EXPECT_EQ(countOf(pluginLog(), "ExamineContext list 2"), 1u) << pluginLog();
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// No agent is started in this test. The request must exit with status 1 and report "no such
// service", and mixing text with a file argument must exit with status 2.
TEST_F(ServicesEntry, WithoutARegisteredAgentKeyvaneMenuFails) {
    auto request = std::make_unique<ChildProcess>(keyvaneMenu(), std::vector<std::string>{"--text", "x"},
                                                  home.root() / "logs");
    ASSERT_TRUE(eventually([&] { return !request->isRunning(); }));
    EXPECT_EQ(request->terminate(), 1);
    EXPECT_NE(request->errors().find("no such service"), std::string::npos) << request->errors();

    auto misuse = std::make_unique<ChildProcess>(
        keyvaneMenu(), std::vector<std::string>{"--text", "x", "file"}, home.root() / "logs");
    ASSERT_TRUE(eventually([&] { return !misuse->isRunning(); }));
    EXPECT_EQ(misuse->terminate(), 2) << "text and files together";
}

TEST_F(ServicesEntry, APasteboardWithTextAndFilesGivesFilesOnlyWithFinderInFront) {
    testsupport::writeFile(home.root() / "one.txt", "1");
    testsupport::writeFile(home.root() / "two.txt", "2");
    auto agent = startAgent();
    for (const char* front : {"Finder", "Editor"}) {
        // Shows a window of the named program and waits until the window manager has made it
        // active.
        auto window = std::make_unique<ChildProcess>(frontWindowProgram(front), std::vector<std::string>{},
                                                     home.root() / "logs");
        ASSERT_TRUE(window->waitForOutput("ready")) << front << window->output() << window->errors();

        bool performed = false;
        // The service request runs on its own thread, because the main thread must wait for the
        // menu and press Escape while the request is still outstanding; the thread is joined only
        // after that.
        std::thread requester([&] {
            // A uniquely named pasteboard is used and released at the end, so the general
            // pasteboard is not touched.
            NSRef<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
            // The pasteboard carries both types. The test expects Finder in front to give "list 2"
            // and Editor to give the string "both kinds".
            CFTypeRef types[] = {NSStringPboardType, NSFilenamesPboardType};
            CFRetainPtr<CFArrayRef> typeList =
                adoptCF(CFArrayCreate(nullptr, types, 2, &kCFTypeArrayCallBacks));
            board->declareTypes(typeList.get(), nullptr);
            board->setString(CFSTR("both kinds"), NSStringPboardType);
            std::string one = (home.root() / "one.txt").string(), two = (home.root() / "two.txt").string();
            CFRetainPtr<CFStringRef> first =
                adoptCF(CFStringCreateWithCString(nullptr, one.c_str(), kCFStringEncodingUTF8));
            CFRetainPtr<CFStringRef> second =
                adoptCF(CFStringCreateWithCString(nullptr, two.c_str(), kCFStringEncodingUTF8));
            CFTypeRef paths[] = {first.get(), second.get()};
            CFRetainPtr<CFArrayRef> pathList =
                adoptCF(CFArrayCreate(nullptr, paths, 2, &kCFTypeArrayCallBacks));
            board->setPropertyList(pathList.get(), NSFilenamesPboardType);
            CFRetainPtr<CFStringRef> title =
                adoptCF(CFStringCreateWithCString(nullptr, kServiceTitle, kCFStringEncodingUTF8));
            performed = NSPerformService(title.get(), board.get());
            board->releaseGlobally();
        });
        bool shown = waitForMenu();
        typeKeys({XK_Escape});
        requester.join();
        ASSERT_TRUE(shown) << front << agent->output() << agent->errors();
        EXPECT_TRUE(performed) << front;
        EXPECT_TRUE(waitForNoMenu());
        // FrontWindow has no SIGTERM handler, so it dies by the signal, which terminate reports as
        // 128 plus the signal number.
        EXPECT_EQ(window->terminate(), 128 + SIGTERM);
        // The clean-up of this pop-up ends before the next request is taken.
        ASSERT_TRUE(waitForLog("PostMenuCleanup", std::string(front) == "Finder" ? 1 : 2)) << pluginLog();
    }
    std::string log = pluginLog();
    // Finder's request is made first, so its line must come before Editor's.
    size_t finderLine = log.find("ExamineContext list 2");
    size_t editorLine = log.find("ExamineContext utxt both kinds");
    EXPECT_NE(finderLine, std::string::npos) << log;
    EXPECT_NE(editorLine, std::string::npos) << log;
    EXPECT_LT(finderLine, editorLine) << log;
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_P(PopUpHotKey, AQuitRequestWhileTheMenuIsUpEndsTheAgent) {
    auto agent = startAgent();
    pressWithControl(kKeyF6);
    ASSERT_TRUE(waitForMenu()) << agent->output() << agent->errors();
    // terminate is called while the menu is still up; it must return 0 and the menu must then go
    // away.
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
    EXPECT_TRUE(waitForNoMenu());
}

namespace {

// The agent programs of this build that run with this test's home (so none of another test's).
std::vector<pid_t> agentsOfHome(const fs::path& homeRoot) {
    std::vector<pid_t> agents;
    // Entries whose exe link cannot be read, such as processes of other users or non-process files
    // in /proc, set `error` and are skipped.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        fs::path executable = fs::read_symlink(entry.path() / "exe", error);
        if (error || executable != fs::path(agentProgram()))
            continue;
        // environ is NUL-separated, and a plain substring search across it still finds the home
        // path in any variable.
        std::string environment = testsupport::readFile(entry.path() / "environ");
        if (environment.find(homeRoot.string()) != std::string::npos)
            agents.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return agents;
}

} // namespace

TEST_F(ServicesEntry, KeyvaneMenuStartsARegisteredAgentThatIsNotRunning) {
    // A first run records the agent's services for this user; then it quits.
    auto first = startAgent();
    EXPECT_EQ(first->terminate(), 0) << first->errors();

    // printf's text reaches keyvane-menu on standard input, with its trailing newline.
    std::string command = "printf 'piped text\\n' | '" + keyvaneMenu() + "'";
    auto request = std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", command}, home.root() / "logs",
        std::map<std::string, std::string>{{"KEYVANE_TEST_PLUGIN_LOG", pluginLogPath().string()}});
    bool shown = waitForMenu();
    // Agents are collected while the menu is still up, so the started agent is found before Escape
    // lets things wind down.
    std::vector<pid_t> started = agentsOfHome(home.root());
    typeKeys({XK_Escape});
    EXPECT_TRUE(eventually([&] { return !request->isRunning(); }));
    EXPECT_EQ(request->terminate(), 0) << request->errors();
    // The started agent is nobody's child here: end it by its process ID.
    for (pid_t agent : started)
        kill(agent, SIGTERM);
    // Waits until no agent of this home is left running.
    EXPECT_TRUE(eventually([&] { return agentsOfHome(home.root()).empty(); }));

    // The assertions come after the clean-up, so a failed wait still ends the started agent.
    ASSERT_TRUE(shown) << request->errors();
    // Exactly one agent is expected to have been started by the request.
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(countOf(pluginLog(), "ExamineContext utxt piped text\n"), 1u) << pluginLog();
}
