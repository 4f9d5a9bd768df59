// SimulatedContextTests.cpp - the text, file and folder contexts taken from the main window's fields, check
// boxes and open panel, and the menus rebuilt with them.
#include "ConfigTestSupport.h"

#include <XvfbDisplay.h>

#include <AE/AEDescOwner.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSOpenPanel.h>
#include <AppKit/NSTextField.h>

#include <cstdlib>

using namespace configtest;

namespace {

// Builds real text fields, check boxes and menus on an Xvfb display, gives them to the
// controller's outlets and runs awakeFromNib. The plug-in log is then deleted, so each test sees
// only the calls it causes itself.
class SimulatedContexts : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
        SetKeyvaneIdentifiers();
        // The Recorder plug-in logs its calls to this file; the final 1 makes setenv replace any
        // earlier value.
        setenv("KEYVANE_TEST_PLUGIN_LOG", log().c_str(), 1);
        installPlugin(home, "Recorder");
        // A folder with a file in it and one loose file give existing paths for the file and
        // folder contexts.
        fs::create_directories(home.root() / "Sample Folder");
        testsupport::writeFile(home.root() / "Sample Folder" / "note.txt", "note");
        testsupport::writeFile(home.root() / "other.txt", "other");
        textField = NSTextField::create(NSMakeRect(0, 0, 200, 20));
        fileField = NSTextField::create(NSMakeRect(0, 0, 200, 20));
        folderField = NSTextField::create(NSMakeRect(0, 0, 200, 20));
        twoFiles = NSButton::checkboxWithTitle(CFSTR("Two files"), {});
        twoFolders = NSButton::checkboxWithTitle(CFSTR("Two folders"), {});

        // The outlets are all set before awakeFromNib, so it runs with the widgets and menus in
        // place.
        controller.mTextContextField = textField.get();
        controller.mFileContextField = fileField.get();
        controller.mFolderContextField = folderField.get();
        controller.mFileMultipleSelection = twoFiles.get();
        controller.mFolderMultipleSelection = twoFolders.get();
        controller.mTextItemsMenu = textMenu.get();
        controller.mFileItemsMenu = fileMenu.get();
        controller.mFolderItemsMenu = folderMenu.get();
        controller.awakeFromNib();
        // The calls made during awakeFromNib are dropped, so the log checks in each test start
        // from an empty file.
        fs::remove(log());
    }
    void TearDown() override {
        unsetenv("KEYVANE_TEST_PLUGIN_LOG");
        // The automatic panel answer is switched off so that one test's answer cannot reach the
        // next test.
        NSOpenPanel::setAutomaticAnswerForTesting(false);
    }

    fs::path log() const { return home.root() / "plugin.log"; }
    // A missing log reads as empty, the same as a log in which nothing was asked.
    std::string logText() const { return fs::exists(log()) ? testsupport::readFile(log()) : ""; }
    // What the plug-in was asked by the last menu build.
    std::string lastExamined() const {
        // Finds the last "ExamineContext " (15 characters) and returns the rest of that line;
        // "ExamineContext list 2\n" gives "list 2". If no newline follows, find returns npos and
        // substr takes everything to the end.
        std::string text = logText();
        size_t at = text.rfind("ExamineContext ");
        return at == std::string::npos ? "<none>" : text.substr(at + 15, text.find('\n', at) - at - 15);
    }
    void setField(NSTextField* field, const fs::path& path) {
        field->setStringValue(cfString(path.string()).get());
    }

    testsupport::TempHome home;
    // The controller is built before the widgets, which SetUp then gives to it.
    ObservedController controller;
    // Made once the display is there.
    NSRef<NSTextField> textField;
    NSRef<NSTextField> fileField;
    NSRef<NSTextField> folderField;
    NSRef<NSButton> twoFiles;
    NSRef<NSButton> twoFolders;
    // The menus are made when the fixture is built, unlike the fields and check boxes, which wait
    // for SetUp.
    NSRef<NSMenu> textMenu = NSMenu::create(CFSTR("Text"));
    NSRef<NSMenu> fileMenu = NSMenu::create(CFSTR("File"));
    NSRef<NSMenu> folderMenu = NSMenu::create(CFSTR("Folder"));
};

} // namespace

// setContextInfo with the text kind rebuilds the text menu at once: the plug-in examines a utxt
// context holding the new text, cleans up, and the menu ends with five items.
TEST_F(SimulatedContexts, ChangingTheTextRebuildsTheTextMenuAtOnceWithTheNewText) {
    EXPECT_EQ(utf8(controller.mContextText.get()), "Example_Text") << "the strings table's text, or its key";
    textField->setStringValue(CFSTR("hello world"));
    controller.setContextInfo(kTextContextKind);
    EXPECT_EQ(logText(), "ExamineContext utxt hello world\nPostMenuCleanup\n");
    EXPECT_EQ(textMenu->numberOfItems(), 5);
    EXPECT_EQ(utf8(controller.mContextText.get()), "hello world");

    // Opening the menu asks the plug-ins again.
    controller.menuNeedsUpdate(textMenu.get());
    EXPECT_EQ(logText(), "ExamineContext utxt hello world\nPostMenuCleanup\nExamineContext utxt hello "
                         "world\nPostMenuCleanup\n");
}

// For both the file and the folder kind, a checked box gives a context of two items, both aliases
// of the same data size; clearing the box brings back a list of one item.
TEST_F(SimulatedContexts, TheCheckBoxesMakeTheEditedContextTwoIdenticalItems) {
    const struct {
        SInt32 kind;
        NSTextField* field;
        NSButton* checkBox;
        fs::path path;
    } cases[] = {
        {kFileContextKind, fileField.get(), twoFiles.get(), home.root() / "other.txt"},
        {kFolderContextKind, folderField.get(), twoFolders.get(), home.root() / "Sample Folder"},
    };
    for (const auto& c : cases) {
        setField(c.field, c.path);
        c.checkBox->setState(NSOnState);
        controller.contextChanged(c.kind);
        EXPECT_EQ(lastExamined(), "list 2") << c.path;
        const AEDesc* context =
            (c.kind == kFileContextKind ? controller.mAEFileContext : controller.mAEFolderContext).get();
        AEDescOwner first;
        AEDescOwner second;
        AEKeyword keyword;
        // AEGetNthDesc counts items from 1, and typeWildCard returns each item as it is stored, so
        // the type check below sees typeAlias.
        ASSERT_EQ(AEGetNthDesc(context, 1, typeWildCard, &keyword, first.initializeInto()), noErr);
        ASSERT_EQ(AEGetNthDesc(context, 2, typeWildCard, &keyword, second.initializeInto()), noErr);
        EXPECT_EQ(first.type(), typeAlias);
        EXPECT_EQ(AEGetDescDataSize(first.get()), AEGetDescDataSize(second.get()));

        c.checkBox->setState(NSOffState);
        controller.contextChanged(c.kind);
        EXPECT_EQ(lastExamined(), "list 1") << c.path;
    }
}

// A path to nothing still becomes the stored path, and the field keeps its text, but the context
// built from other.txt stays in force. So the check box turned on in between has no effect, and
// the plug-in still sees "list 1".
TEST_F(SimulatedContexts, APathThatNamesNothingLeavesThePreviousContextInForce) {
    setField(fileField.get(), home.root() / "other.txt");
    controller.contextChanged(kFileContextKind);
    twoFiles->setState(NSOnState);
    setField(fileField.get(), home.root() / "missing.txt");
    controller.contextChanged(kFileContextKind);
    EXPECT_EQ(utf8(controller.mContextFilePath.get()), (home.root() / "missing.txt").string());
    EXPECT_EQ(utf8(fileField->stringValue()), (home.root() / "missing.txt").string())
        << "the field keeps the text";
    controller.menuNeedsUpdate(fileMenu.get());
    EXPECT_EQ(lastExamined(), "list 1") << "still the one file";

    // Kind 7 is neither the file kind nor the folder kind, so no plug-in is asked and the log's
    // last entry is unchanged.
    controller.contextChanged(7);
    EXPECT_EQ(lastExamined(), "list 1") << "an unknown kind does nothing";
}

// A path picked in the open panel gives a one-item context even with the check box on. With a null
// sender the menu is examined at once; with the controller as sender nothing is examined until the
// menu next opens.
TEST_F(SimulatedContexts, AChosenPathIsOneItemWhateverTheCheckBoxSays) {
    twoFiles->setState(NSOnState);
    NSOpenPanel::setAutomaticAnswerForTesting(true, {cfString((home.root() / "other.txt").string())});
    controller.chooseFile(nullptr);
    EXPECT_EQ(utf8(fileField->stringValue()), (home.root() / "other.txt").string());
    EXPECT_EQ(lastExamined(), "list 1");

    // Chosen by the controller itself, the menu waits for its next opening.
    fs::remove(log());
    NSOpenPanel::setAutomaticAnswerForTesting(true, {cfString((home.root() / "Sample Folder").string())});
    controller.chooseFolder(&controller);
    EXPECT_EQ(utf8(folderField->stringValue()), (home.root() / "Sample Folder").string());
    EXPECT_EQ(logText(), "");
    controller.menuNeedsUpdate(folderMenu.get());
    EXPECT_EQ(lastExamined(), "list 1");
}

// An empty answer (a cancelled panel) and a path that no longer exists both make
// showFileChoiceDialog return false. chooseFile then leaves the field, the stored path and the log
// as they were.
TEST_F(SimulatedContexts, ACancelledOrUnusablePanelChangesNothing) {
    setField(fileField.get(), home.root() / "other.txt");
    controller.contextChanged(kFileContextKind);
    fs::remove(log());

    NSOpenPanel::setAutomaticAnswerForTesting(true, {});
    EXPECT_FALSE(controller.showFileChoiceDialog());
    NSOpenPanel::setAutomaticAnswerForTesting(true, {cfString((home.root() / "gone.txt").string())});
    EXPECT_FALSE(controller.showFileChoiceDialog());
    controller.chooseFile(nullptr);
    EXPECT_EQ(utf8(fileField->stringValue()), (home.root() / "other.txt").string());
    EXPECT_EQ(utf8(controller.mContextFilePath.get()), (home.root() / "other.txt").string());
    EXPECT_EQ(logText(), "");
}
