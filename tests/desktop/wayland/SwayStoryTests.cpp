// SwayStoryTests.cpp - the agent in a sway session: a hot key pressed through the compositor runs a
// plug-in's command on the text selected in a GTK 3 application, told by the helper it carries or, without
// the helper, by the compositor's primary selection; the bezel comes on screen above the application
// without taking its focus; the menu hot key pops the menu up at the pointer (centred without one), the
// keys and the pointer work in it, Option held shows its alternate item, and the application has its focus
// back afterwards.
#include "ExecutionDesktopSupport.h"
#include "SelectionAppProcess.h"
#include "SwayScreen.h"
#include "VirtualKeyboard.h"
#include "VirtualPointer.h"

#include <HeadlessSway.h>

#include "carbon/SwayIpc.h"

#include <Carbon/Processes.h>
#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace executiondesktop;
using testsupport::Hold;

namespace {

// A small output keeps grim's pictures small; the user's own binding shows the agent's keys beside it.
constexpr int kOutputWidth = 1024;
constexpr int kOutputHeight = 768;
const char* const kSwayConfiguration = "output * mode 1024x768\n"
                                       "bindsym Control+Mod1+Delete exec true\n";

class SwayStory : public ::testing::Test {
  protected:
    void SetUp() override {
        sway = std::make_unique<HeadlessSway>(kSwayConfiguration);
        if (!sway->started())
            GTEST_SKIP() << sway->why();
        for (const char* tool : {"wtype", "grim"}) {
            g_autofree char* found = g_find_program_in_path(tool);
            if (!found)
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_EQ(sway->attachKeyboard(), "");
        // Every program the story starts inherits the session: Wayland, sway's IPC, no X display.
        unsetenv("DISPLAY");
        setenv("WAYLAND_DISPLAY", (sway->runtimeFolder() + "/" + sway->waylandDisplay()).c_str(), 1);
        setenv("SWAYSOCK", sway->ipcSocket().c_str(), 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        setenv("GDK_BACKEND", "wayland", 1);
        installRecorder(home.dataHome());
        std::filesystem::create_directories(KEYVANE_TEST_ARTEFACTS);
    }

    std::unique_ptr<ChildProcess> startAgent() {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::map<std::string, std::string> overrides{
            {"KEYVANE_TEST_PLUGIN_LOG", pluginLog.string()},
            {"XDG_DATA_DIRS", std::string(dirs ? dirs : "") + ":/usr/local/share:/usr/share"}};
        auto agent = std::make_unique<ChildProcess>(agentProgram(), std::vector<std::string>{},
                                                    home.root() / "logs", overrides);
        EXPECT_GT(agent->pid(), 0);
        return agent;
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
    std::unique_ptr<HeadlessSway> sway;
};

// Whether the selection the compositor holds is the process's, as the platform tells it in the test's own
// process (which follows the selection from its first call on, like the agent).
bool compositorHoldsSelectionOf(pid_t pid) {
    ProcessSerialNumber psn{};
    if (GetProcessForPID(pid, &psn) != noErr)
        return false;
    CFStringRef copied = nullptr;
    OSStatus status = CopyProcessSelectedText(&psn, 1.0, &copied);
    CFRetainPtr<CFStringRef> text = adoptCF(copied);
    return status == noErr && text;
}

pid_t focusedPid(const HeadlessSway& sway) {
    std::string error;
    auto ipc = carbon::SwayIpc::connect(sway.ipcSocket(), &error);
    auto tree = ipc ? ipc->request(carbon::SwayMessageType::getTree, "", std::chrono::seconds(5), &error)
                    : std::nullopt;
    auto pid = tree ? carbon::focusedPidInSwayTree(tree->payload) : std::nullopt;
    return pid ? *pid : -1;
}

// The bezel's picture, 200 × 200, centred a third of the way up the screen.
size_t bezelPixelsChanged(const waylandstory::Picture& before, const waylandstory::Picture& after) {
    int x = after.width / 2 - 100;
    int y = after.height - after.height / 3 - 100;
    return after.differingPixels(before, x, y, 200, 200);
}

} // namespace

TEST_F(SwayStory, AHotKeyRunsTheCommandOnTheSelectedTextAndShowsTheBezel) {
    quillpicktest::SelectionAppProcess app;
    ASSERT_TRUE(app.running());
    ASSERT_EQ(app.nextLine(), "active");
    ASSERT_EQ(app.command("entry 6 11 hello world"), "done");

    writeShortcuts(home.configHome(), {{"Recorder.plugin", "/", "Alpha", kKeyF5, true}}, "Check");
    auto agent = startAgent();
    ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); }) && agent->isRunning())
        << agent->errors();
    EXPECT_NE(agent->errors().find("sway session"), std::string::npos) << agent->errors();

    std::string why;
    auto before = waylandstory::takePicture(*sway, &why);
    ASSERT_TRUE(before) << why;

    // Pressed as a hand presses it, twice: each press runs the command once, on the application's text.
    ASSERT_EQ(sway->pressLikeAHand({"ctrl"}, "F5", Hold::held), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    EXPECT_NE(readLog(pluginLog).find("ExamineContext utxt world\nHandleSelection 1 utxt world\n"),
              std::string::npos)
        << readLog(pluginLog) << agent->errors();

    // The bezel comes over the application's window: a layer surface, not a window sway would tile.
    std::optional<waylandstory::Picture> after;
    EXPECT_TRUE(eventually([&] {
        after = waylandstory::takePicture(*sway, &why);
        return after && bezelPixelsChanged(*before, *after) > 2000;
    })) << why;
    waylandstory::savePicture(*sway, KEYVANE_TEST_ARTEFACTS "/bezel.png");

    ASSERT_EQ(sway->pressLikeAHand({"ctrl"}, "F5", Hold::tapped), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", 2)) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection 1 utxt world\n"), 2u) << readLog(pluginLog);
    // The application kept the focus throughout: the bezel took none.
    std::string error;
    auto ipc = carbon::SwayIpc::connect(sway->ipcSocket(), &error);
    auto tree = ipc ? ipc->request(carbon::SwayMessageType::getTree, "", std::chrono::seconds(5), &error)
                    : std::nullopt;
    ASSERT_TRUE(tree) << error;
    EXPECT_EQ(carbon::focusedPidInSwayTree(tree->payload), app.pid());

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// Without the helper, the text selected in the native window in front comes from the compositor's primary
// selection, which the application made while it had the focus.
TEST_F(SwayStory, ANativeWindowsSelectionReachesThePlugInWithoutTheHelper) {
    writeShortcuts(home.configHome(), {{"Recorder.plugin", "/", "Alpha", kKeyF5, true}}, "Check");
    auto agent = startAgent();
    ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); }) && agent->isRunning())
        << agent->errors();
    EXPECT_EQ(agent->errors().find("cannot be read"), std::string::npos) << agent->errors();

    quillpicktest::SelectionAppProcess app(quillpicktest::SelectionAppProcess::Helper::absent);
    ASSERT_TRUE(app.running());
    ASSERT_EQ(app.nextLine(), "active");
    EXPECT_FALSE(compositorHoldsSelectionOf(app.pid())); // starts the test's following
    ASSERT_EQ(app.command("entry 6 11 hello world"), "done");
    ASSERT_TRUE(eventually([&] { return compositorHoldsSelectionOf(app.pid()); }));

    ASSERT_EQ(sway->pressLikeAHand({"ctrl"}, "F5", Hold::held), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    EXPECT_NE(readLog(pluginLog).find("ExamineContext utxt world\nHandleSelection 1 utxt world\n"),
              std::string::npos)
        << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(focusedPid(*sway), app.pid());

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// A selection made in a window that has since lost the focus is not the front application's: the press
// runs the command without text.
TEST_F(SwayStory, ASelectionMadeInAWindowBehindIsNotTheFrontOnes) {
    writeShortcuts(home.configHome(), {{"Recorder.plugin", "/", "Alpha", kKeyF5, true}}, "Check");
    auto agent = startAgent();
    ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); }) && agent->isRunning())
        << agent->errors();

    quillpicktest::SelectionAppProcess behind(quillpicktest::SelectionAppProcess::Helper::absent);
    ASSERT_TRUE(behind.running());
    ASSERT_EQ(behind.nextLine(), "active");
    EXPECT_FALSE(compositorHoldsSelectionOf(behind.pid()));
    ASSERT_EQ(behind.command("entry 6 11 hello world"), "done");
    ASSERT_TRUE(eventually([&] { return compositorHoldsSelectionOf(behind.pid()); }));

    quillpicktest::SelectionAppProcess front(quillpicktest::SelectionAppProcess::Helper::absent);
    ASSERT_TRUE(front.running());
    ASSERT_EQ(front.nextLine(), "active");
    ASSERT_EQ(focusedPid(*sway), front.pid());

    ASSERT_EQ(sway->pressLikeAHand({"ctrl"}, "F5", Hold::held), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    std::string log = readLog(pluginLog);
    EXPECT_NE(log.find("ExamineContext"), std::string::npos) << log;
    EXPECT_EQ(log.find("utxt"), std::string::npos) << log << agent->errors();
    // The selection is still there, and still the other window's.
    EXPECT_TRUE(compositorHoldsSelectionOf(behind.pid()));

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

namespace {

// A point of the application's text view that no menu covers: its background, in whichever shade the
// window has (an application without the keyboard is drawn paler).
constexpr int kBackgroundX = 900;
constexpr int kBackgroundY = 650;
constexpr int kPointerX = 300;
constexpr int kPointerY = 200;

struct Area {
    int x, y, width, height;
};

// What is drawn over the text view's background in the area.
size_t drawnIn(const waylandstory::Picture& picture, Area area) {
    return picture.pixelsUnlike(kBackgroundX, kBackgroundY, area.x, area.y, area.width, area.height);
}

// The pop-up menu's story: the Recorder's commands, the menu hot key Control-F6, the test application in
// front with "world" selected in "hello world".
class SwayPopUp : public SwayStory {
  protected:
    void SetUp() override {
        SwayStory::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app = std::make_unique<quillpicktest::SelectionAppProcess>();
        ASSERT_TRUE(app->running());
        ASSERT_EQ(app->nextLine(), "active");
        ASSERT_EQ(app->command("entry 6 11 hello world"), "done");
        writePreferences(home.configHome(), {}, kKeyF6);
    }

    void startServingAgent() {
        agent = startAgent();
        ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); }) &&
                    agent->isRunning())
            << agent->errors();
        // The screen as it stays: the same in two pictures a moment apart (the application may still be
        // drawing its focus, the compositor the pointer's picture).
        std::string why;
        ASSERT_TRUE(eventually([&] {
            before = waylandstory::takePicture(*sway, &why);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto again = waylandstory::takePicture(*sway, &why);
            return before && again && again->differingPixels(*before, 0, 0, kOutputWidth, kOutputHeight) == 0;
        })) << why;
    }

    // Presses the menu hot key as a hand does and waits until the menu is on screen, drawn over more
    // than `pixels` of the area. The picture then is saved under `name`.
    void popUp(Area area, size_t pixels, const char* name, Hold hold = Hold::held) {
        ASSERT_EQ(sway->pressLikeAHand({"ctrl"}, "F6", hold), "");
        ASSERT_NO_FATAL_FAILURE(awaitMenu(area, pixels, name));
    }

    // Waits until the menu is on screen, drawn over more than `pixels` of the area, and saves the
    // picture under `name`.
    void awaitMenu(Area area, size_t pixels, const char* name) {
        std::string why;
        bool shown = eventually([&] {
            menu = waylandstory::takePicture(*sway, &why);
            return menu && drawnIn(*menu, area) > pixels;
        });
        waylandstory::savePicture(*sway,
                                  std::string(KEYVANE_TEST_ARTEFACTS "/") + (shown ? "" : "not-") + name);
        ASSERT_TRUE(shown) << why << readLog(pluginLog) << agent->output() << agent->errors() << " (not-"
                           << name << ")";
    }

    // The menu is gone, nothing of it left on screen, the application has the keyboard again (and so is
    // drawn as before the menu) and sway names it focused. The pointer's picture, when there is a
    // pointer, may be the application's text cursor now and was not always before: its place is left out.
    void expectAllBackAsBefore(std::optional<Area> pointer = std::nullopt) {
        std::string why;
        size_t differing = 0;
        bool back = eventually([&] {
            auto now = waylandstory::takePicture(*sway, &why);
            if (!now)
                return false;
            differing = now->differingPixels(*before, 0, 0, kOutputWidth, kOutputHeight);
            if (pointer)
                differing -=
                    now->differingPixels(*before, pointer->x, pointer->y, pointer->width, pointer->height);
            return differing < 50;
        });
        if (!back) {
            waylandstory::savePicture(*sway, KEYVANE_TEST_ARTEFACTS "/not-as-before.png");
            ADD_FAILURE() << why << differing
                          << " pixels differ from the screen before the menu (not-as-before.png)";
        }
        EXPECT_EQ(app->command("focused"), "done");
        EXPECT_EQ(focusedPid(*sway), app->pid());
    }

    std::unique_ptr<quillpicktest::SelectionAppProcess> app;
    std::unique_ptr<ChildProcess> agent;
    std::optional<waylandstory::Picture> before;
    std::optional<waylandstory::Picture> menu;
};

} // namespace

// With a pointer on the seat the menu's corner is at the pointer. A click beside the menu closes it without
// a choice; the next time Down and Return choose its first command, which runs on the application's text.
TEST_F(SwayPopUp, TheMenuComesUpAtThePointerAndTheKeysOrAClickOutsideEndIt) {
    waylandstory::VirtualPointer pointer;
    if (!pointer.ready())
        GTEST_SKIP() << pointer.why();
    pointer.moveTo(kPointerX, kPointerY, kOutputWidth, kOutputHeight);
    startServingAgent();

    const Area belowRight{kPointerX + 5, kPointerY + 5, 100, 60};
    const Area cursor{kPointerX - 32, kPointerY - 32, 64, 64};
    ASSERT_NO_FATAL_FAILURE(popUp(belowRight, 3000, "menu-at-pointer.png"));
    // The menu hangs from the pointer: nothing drawn above it or to its left (but for its shadow, a few
    // pixels wide).
    const int shadow = 10;
    EXPECT_LT(drawnIn(*menu, {kPointerX - 150, 80, 150 - shadow, kPointerY - 80 - shadow}), 20u);
    EXPECT_LT(drawnIn(*menu, {kPointerX - 150, kPointerY, 150 - shadow, 100}), 20u);
    EXPECT_LT(drawnIn(*menu, {kPointerX, 80, 150, kPointerY - 80 - shadow}), 20u);
    // The overlay that has the keyboard is no window: sway names no window focused meanwhile, and
    // certainly not one of the agent's.
    EXPECT_NE(focusedPid(*sway), agent->pid());

    pointer.moveTo(kPointerX + 400, kPointerY + 300, kOutputWidth, kOutputHeight);
    pointer.click();
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection"), 0u) << readLog(pluginLog);
    pointer.moveTo(kPointerX, kPointerY, kOutputWidth, kOutputHeight);
    expectAllBackAsBefore(cursor);

    ASSERT_NO_FATAL_FAILURE(popUp(belowRight, 3000, "menu-at-pointer-again.png"));
    ASSERT_EQ(sway->pressInGtk("Down"), "");
    ASSERT_EQ(sway->pressInGtk("Return"), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", 2)) << readLog(pluginLog) << agent->errors();
    std::string log = readLog(pluginLog);
    EXPECT_EQ(countOf(log, "ExamineContext utxt world\n"), 2u) << log;
    EXPECT_EQ(countOf(log, "HandleSelection 1 utxt world\n"), 1u) << log;
    EXPECT_LT(log.find("HandleSelection"), log.rfind("PostMenuCleanup")) << log;
    expectAllBackAsBefore(cursor);

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// Without a pointer (a headless seat has none) the menu is centred on the output. Pressed again and
// again, tapped or held, it comes up each time; Escape closes it, Return chooses; nothing stays behind.
TEST_F(SwayPopUp, WithoutAPointerTheMenuIsCentredAndEveryPressBringsItUp) {
    startServingAgent();
    struct Round {
        Hold hold;
        bool choose;
    };
    const Round rounds[] = {
        {Hold::held, false}, {Hold::tapped, true}, {Hold::held, true}, {Hold::tapped, false}};
    const Area middle{kOutputWidth / 2 - 30, kOutputHeight / 2 - 10, 60, 20};
    size_t cleanups = 0, choices = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE("press " + std::to_string(cleanups));
        ASSERT_NO_FATAL_FAILURE(popUp(middle, 600, "menu-centred.png", round.hold));
        // Centred: nothing of it towards the corners.
        EXPECT_LT(drawnIn(*menu, {80, 100, 300, 200}), 20u);
        EXPECT_LT(drawnIn(*menu, {kOutputWidth - 380, kOutputHeight - 300, 300, 200}), 20u);
        if (round.choose) {
            ASSERT_EQ(sway->pressInGtk("Down"), "");
            ASSERT_EQ(sway->pressInGtk("Return"), "");
            ++choices;
        } else {
            ASSERT_EQ(sway->pressInGtk("Escape"), "");
        }
        ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", ++cleanups))
            << readLog(pluginLog) << agent->errors();
        expectAllBackAsBefore();
    }
    std::string log = readLog(pluginLog);
    EXPECT_EQ(countOf(log, "ExamineContext utxt world\n"), std::size(rounds)) << log;
    EXPECT_EQ(countOf(log, "HandleSelection 1 utxt world\n"), choices) << log;
    EXPECT_EQ(countOf(log, "HandleSelection"), choices) << log;

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// The agent asked to end while its menu is open closes the menu and takes the overlay down with it: the
// keyboard goes back to the application, not to a surface that nobody draws.
TEST_F(SwayPopUp, EndingTheAgentWithTheMenuOpenGivesTheKeyboardBack) {
    startServingAgent();
    ASSERT_NO_FATAL_FAILURE(
        popUp({kOutputWidth / 2 - 30, kOutputHeight / 2 - 10, 60, 20}, 600, "menu-ending.png"));
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
    expectAllBackAsBefore();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection"), 0u) << readLog(pluginLog);
}

// A system version before 10.6 pops the menu up through an invisible pop-up button, whose window is not on
// screen while its menu is open: the menu comes up at the pointer all the same, and a choice runs.
TEST_F(SwayPopUp, ThroughTheInvisiblePopUpButtonTheMenuComesUpAtThePointerToo) {
    waylandstory::VirtualPointer pointer;
    if (!pointer.ready())
        GTEST_SKIP() << pointer.why();
    testsupport::writeFile(home.configHome() / "preferences/org.macplatform.system.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>SystemVersion</key><string>10.5.8</string></dict></plist>\n");
    pointer.moveTo(kPointerX, kPointerY, kOutputWidth, kOutputHeight);
    startServingAgent();

    ASSERT_NO_FATAL_FAILURE(
        popUp({kPointerX + 5, kPointerY + 5, 100, 60}, 3000, "menu-through-pop-up-button.png"));
    EXPECT_LT(drawnIn(*menu, {kPointerX - 150, 80, 140, 300}), 20u);
    ASSERT_EQ(sway->pressInGtk("Down"), "");
    ASSERT_EQ(sway->pressInGtk("Return"), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection 1 utxt world\n"), 1u) << readLog(pluginLog);
    expectAllBackAsBefore(Area{kPointerX - 32, kPointerY - 32, 64, 64});

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// With a second output and the pointer on it, the pointer never enters the overlay on the focused output:
// the menu is centred there, and nothing comes up on the other one.
TEST_F(SwayPopUp, WithThePointerOnAnotherOutputTheMenuIsCentredOnTheFocusedOne) {
    waylandstory::VirtualPointer pointer;
    if (!pointer.ready())
        GTEST_SKIP() << pointer.why();
    std::string error;
    auto ipc = carbon::SwayIpc::connect(sway->ipcSocket(), &error);
    ASSERT_TRUE(ipc) << error;
    for (const char* command : {"focus_follows_mouse no", "create_output"})
        ASSERT_TRUE(
            ipc->request(carbon::SwayMessageType::runCommand, command, std::chrono::seconds(5), &error))
            << command << ": " << error;
    std::string why;
    ASSERT_TRUE(eventually([&] {
        auto screen = waylandstory::takePicture(*sway, &why);
        return screen && screen->width == 2 * kOutputWidth;
    })) << why;
    pointer.moveTo(kOutputWidth + 300, kPointerY, 2 * kOutputWidth, kOutputHeight);
    startServingAgent();

    ASSERT_NO_FATAL_FAILURE(
        popUp({kOutputWidth / 2 - 30, kOutputHeight / 2 - 10, 60, 20}, 600, "menu-two-outputs.png"));
    EXPECT_EQ(menu->differingPixels(*before, kOutputWidth, 0, kOutputWidth, kOutputHeight), 0u);
    ASSERT_EQ(sway->pressInGtk("Escape"), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    expectAllBackAsBefore();

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

namespace {

// The centred menu and room around it for its widest item.
constexpr Area kCentredMenu{kOutputWidth / 2 - 160, kOutputHeight / 2 - 100, 320, 200};

// Keys pressed one after another on the test's keyboard, a hand's short gap apart.
std::string pressInTurn(waylandstory::VirtualKeyboard& keyboard, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (std::string error = keyboard.press(key); !error.empty())
            return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return {};
}

// The alternate items' stories: the keys come from a keyboard of the test's own, whose modifiers stay
// down from one step to the next.
class SwayAlternates : public SwayPopUp {
  protected:
    void SetUp() override {
        SwayPopUp::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        keyboard = std::make_unique<waylandstory::VirtualKeyboard>();
        if (!keyboard->ready())
            GTEST_SKIP() << keyboard->why();
    }

    std::string tap(const char* key) { return keyboard->tap(key, testsupport::durationOf(Hold::tapped)); }

    // Waits until the menu, on screen, is drawn as in `picture` (`same`) or unlike it, and returns the
    // screen then.
    waylandstory::Picture awaitMenuDrawn(const waylandstory::Picture& picture, bool same, const char* name) {
        std::string why;
        size_t differing = 0;
        std::optional<waylandstory::Picture> now;
        bool seen = eventually([&] {
            now = waylandstory::takePicture(*sway, &why);
            if (!now)
                return false;
            differing = now->differingPixels(picture, kCentredMenu.x, kCentredMenu.y, kCentredMenu.width,
                                             kCentredMenu.height);
            return same ? differing < 20 : differing > 100;
        });
        waylandstory::savePicture(*sway, std::string(KEYVANE_TEST_ARTEFACTS "/") + name);
        EXPECT_TRUE(seen) << why << differing << " pixels of the menu differ (" << name << ")";
        return now ? *now : picture;
    }

    // A picture of the menu once it stays the same a moment (GTK may still be drawing a highlight).
    waylandstory::Picture steadyMenu() {
        std::string why;
        std::optional<waylandstory::Picture> now;
        EXPECT_TRUE(eventually([&] {
            now = waylandstory::takePicture(*sway, &why);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto again = waylandstory::takePicture(*sway, &why);
            return now && again && again->differingPixels(*now, 0, 0, kOutputWidth, kOutputHeight) == 0;
        })) << why;
        return now ? *now : waylandstory::Picture{};
    }

    std::unique_ptr<waylandstory::VirtualKeyboard> keyboard;
};

} // namespace

// The menu hot key is Control-Option-F6, and Option stays down once the menu is open: "Gamma Alternate"
// is in Gamma's place from the start (Option let go shows Gamma, pressed again the alternate), and Down to
// that place and Return with Option still held run the alternate's command.
TEST_F(SwayAlternates, TheMenuOpenedWithOptionHeldShowsTheAlternateFromTheStart) {
    writePreferences(home.configHome(), {}, kKeyF6, kControlKey | kOptionKey);
    startServingAgent();

    ASSERT_EQ(pressInTurn(*keyboard, {"Control_L", "Alt_L", "F6"}), "");
    std::this_thread::sleep_for(testsupport::durationOf(Hold::held));
    ASSERT_EQ(keyboard->release("F6"), "");
    ASSERT_EQ(keyboard->release("Control_L"), "");
    ASSERT_NO_FATAL_FAILURE(awaitMenu(kCentredMenu, 600, "menu-opened-with-option.png"));
    waylandstory::Picture alternate = steadyMenu();

    ASSERT_EQ(keyboard->release("Alt_L"), "");
    awaitMenuDrawn(alternate, false, "menu-opened-with-option-released.png");
    ASSERT_EQ(keyboard->press("Alt_L"), "");
    awaitMenuDrawn(alternate, true, "menu-opened-with-option-again.png");

    for (int i = 0; i < 3; ++i) // Alpha, Nested (the separator is passed over), Gamma's place
        ASSERT_EQ(tap("Down"), "");
    ASSERT_EQ(tap("Return"), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    ASSERT_EQ(keyboard->release("Alt_L"), "");
    std::string log = readLog(pluginLog);
    EXPECT_EQ(countOf(log, "HandleSelection 4 utxt world\n"), 1u) << log;
    EXPECT_EQ(countOf(log, "HandleSelection"), 1u) << log;
    expectAllBackAsBefore();

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

// Opened with Control-F6 and Gamma highlighted, Option pressed while the menu is open puts the alternate,
// highlighted, in its place; let go, Gamma is back; pressed again, Return chooses the alternate.
TEST_F(SwayAlternates, OptionPressedWhileTheMenuIsOpenShowsTheAlternateUntilItIsLetGo) {
    startServingAgent();

    ASSERT_EQ(pressInTurn(*keyboard, {"Control_L", "F6"}), "");
    std::this_thread::sleep_for(testsupport::durationOf(Hold::held));
    ASSERT_EQ(keyboard->release("F6"), "");
    ASSERT_EQ(keyboard->release("Control_L"), "");
    ASSERT_NO_FATAL_FAILURE(awaitMenu(kCentredMenu, 600, "menu-without-option.png"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(tap("Down"), "");
    waylandstory::Picture primary = steadyMenu();
    waylandstory::savePicture(*sway, KEYVANE_TEST_ARTEFACTS "/menu-gamma-highlighted.png");

    ASSERT_EQ(keyboard->press("Alt_L"), "");
    waylandstory::Picture alternate = awaitMenuDrawn(primary, false, "menu-option-held.png");
    ASSERT_EQ(keyboard->release("Alt_L"), "");
    awaitMenuDrawn(primary, true, "menu-option-let-go.png");
    ASSERT_EQ(keyboard->press("Alt_L"), "");
    awaitMenuDrawn(alternate, true, "menu-option-held-again.png");

    ASSERT_EQ(tap("Return"), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    ASSERT_EQ(keyboard->release("Alt_L"), "");
    std::string log = readLog(pluginLog);
    EXPECT_EQ(countOf(log, "HandleSelection 4 utxt world\n"), 1u) << log;
    EXPECT_EQ(countOf(log, "HandleSelection"), 1u) << log;
    expectAllBackAsBefore();

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}
