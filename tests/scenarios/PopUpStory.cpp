// PopUpStory.cpp - the menu of every command: its hot key (set in the window) over an application brings it
// up at the pointer and a choice runs, and the Services entry (keyvane-menu) does the same for given text.
#include "ScenarioSupport.h"

#include "SelectionAppProcess.h"

#include <HandPress.h>

using namespace scenarios;
using agentdesktop::kKeyF6;
using testsupport::Hold;
using testsupport::pressLikeAHand;

namespace {

class PopUp : public Story {};

constexpr int kPointerX = 500;
constexpr int kPointerY = 400;

} // namespace

TEST_F(PopUp, TheMenuHotKeyAndTheServicesEntryShowEveryCommandAndRunTheChoice) {
    fs::path report = home.root() / "documents/report.txt";
    testsupport::writeFile(report, "quarterly figures");
    addFileProviderForSelectionApp({report});

    auto keyvane = startKeyvane();
    ASSERT_TRUE(assignHotKey("", {}, kKeyF6, "F6"));
    std::optional<StoredShortcut> menuKey = storedMenuShortcut();
    ASSERT_TRUE(menuKey);
    EXPECT_EQ(menuKey->keyCode, kKeyF6.virtualCode);
    EXPECT_EQ(menuKey->modifiers, kControlModifier);
    ASSERT_TRUE(pressInStatusPanel("Start", "Stop"));
    ASSERT_TRUE(eventually(agentServes));

    // Over an application whose provider script names a document: the file commands, at the pointer.
    quillpicktest::SelectionAppProcess application;
    ASSERT_TRUE(application.running());
    ASSERT_EQ(application.nextLine(), "active");
    ASSERT_TRUE(activateWindow("Selection"));
    movePointer(kPointerX, kPointerY);
    ASSERT_EQ(pressLikeAHand({"Control_L"}, "F6", Hold::held), "");
    std::optional<Widget> item = waitForWidget("KeyvaneAgent", "", "Copy Name");
    ASSERT_TRUE(item);
    ASSERT_TRUE(eventually(menuIsTracking));
    // The menu's window opens at the pointer (shifted at most by its frame).
    EXPECT_NEAR(item->windowX, kPointerX, 40);
    EXPECT_NEAR(item->windowY, kPointerY, 40);
    EXPECT_TRUE(saveScreen("pop-up-menu-at-pointer"));
    ASSERT_TRUE(chooseMenuItem("KeyvaneAgent", "Copy Name"));
    EXPECT_TRUE(waitForClipboard("report.txt\n--")) << clipboardLog();
    EXPECT_TRUE(eventually(noMenuOnScreen));

    // Again and again, tapped or held: the menu comes up each time and the choice runs.
    size_t copies = 1;
    for (Hold hold : {Hold::tapped, Hold::held, Hold::tapped}) {
        ASSERT_EQ(pressLikeAHand({"Control_L"}, "F6", hold), "");
        ASSERT_TRUE(eventually(menuIsTracking)) << (hold == Hold::held ? "held" : "tapped");
        ASSERT_TRUE(chooseMenuItem("KeyvaneAgent", "Copy Name"));
        EXPECT_TRUE(waitForClipboard("report.txt\n--", ++copies)) << clipboardLog();
        ASSERT_TRUE(eventually(noMenuOnScreen));
    }

    // The Services entry, as a file manager's action or a terminal calls it, with text.
    ChildProcess service(keyvaneMenuLink().string(), {"--text", "three little words"}, logs);
    ASSERT_TRUE(waitForWidget("KeyvaneAgent", "", "Count Words")) << service.errors();
    ASSERT_TRUE(eventually(menuIsTracking));
    EXPECT_TRUE(saveScreen("services-menu"));
    ASSERT_TRUE(chooseMenuItem("KeyvaneAgent", "Count Words"));
    EXPECT_TRUE(waitForMessage("3 words")) << messageLog();
    EXPECT_TRUE(eventually([&] { return !service.isRunning(); })) << service.errors();

    // Once more by the hot key, put away with Escape.
    ASSERT_EQ(pressLikeAHand({"Control_L"}, "F6", Hold::held), "");
    ASSERT_TRUE(eventually(menuIsTracking));
    ASSERT_EQ(pressLikeAHand({}, "Escape", Hold::tapped), "");
    EXPECT_TRUE(eventually(noMenuOnScreen));
}
