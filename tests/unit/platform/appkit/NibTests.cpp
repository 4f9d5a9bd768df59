// NibTests.cpp - interface files: widgets wrapped by outlet class or name hints, actions from signals, owners
// told apart.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <CoreFoundation/CFString.h>

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::XvfbDisplay;

namespace {

// Object ids match the owners' outlet names. A name property of tag=N gives the widget's tag
// (mAssignButton 2, mMultipleSelection 3, the two tables 0 and 1, mCancelButton 0), while the name
// NSPopUpButton picks the wrapper class. Signal handlers name actions. Ids and handlers with a
// dotted prefix are meant for the owner with that identifier.
const char* const kMainWindow = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <object class="GtkWindow" id="mMainWindow">
    <property name="title">Shortcuts</property>
    <property name="default-width">420</property>
    <property name="default-height">300</property>
    <child>
      <object class="GtkBox">
        <property name="visible">True</property>
        <property name="orientation">vertical</property>
        <child>
          <object class="GtkButton" id="mAssignButton">
            <property name="label">Assign</property>
            <property name="visible">True</property>
            <property name="name">tag=2</property>
            <signal name="clicked" handler="assignShortcut:"/>
          </object>
        </child>
        <child>
          <object class="GtkCheckButton" id="mMultipleSelection">
            <property name="label">Two files</property>
            <property name="visible">True</property>
            <property name="name">tag=3</property>
            <signal name="toggled" handler="setContextInfo:"/>
          </object>
        </child>
        <child>
          <object class="GtkEntry" id="mTextContextField">
            <property name="visible">True</property>
            <property name="text">selected words</property>
            <signal name="activate" handler="setContextInfo:"/>
          </object>
        </child>
        <child>
          <object class="GtkLabel" id="mGlyphDisplay">
            <property name="visible">True</property>
            <property name="label">none</property>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="mTextItemsPopup">
            <property name="visible">True</property>
            <property name="name">NSPopUpButton</property>
          </object>
        </child>
        <child>
          <object class="GtkScrolledWindow" id="textProviders.mProviderTableView">
            <property name="visible">True</property>
            <property name="name">tag=0</property>
            <child>
              <object class="GtkTreeView">
                <property name="visible">True</property>
                <child>
                  <object class="GtkTreeViewColumn" id="Name"><property name="title">Name</property></object>
                </child>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkTreeView" id="aliasProviders.mProviderTableView">
            <property name="visible">True</property>
            <property name="name">tag=1</property>
            <signal name="row-activated" handler="aliasProviders.editProvider:"/>
            <child>
              <object class="GtkTreeViewColumn" id="Alias"><property name="title">Alias</property></object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="mUnknownActionButton">
            <property name="visible">True</property>
            <signal name="clicked" handler="nobodyHasThis:"/>
          </object>
        </child>
      </object>
    </child>
  </object>
  <object class="GtkWindow" id="mHotKeyDialog">
    <child>
      <object class="GtkButton" id="mCancelButton">
        <property name="label">Cancel</property>
        <property name="visible">True</property>
        <property name="name">tag=0</property>
        <signal name="clicked" handler="closeHotKeyDialog:"/>
      </object>
    </child>
  </object>
</interface>
)";

// A window subclass the controller asks the file's dialog to become.
class CaptureWindow : public NSWindow {
  public:
    // The constructor is private, so instances come only from create, which adopts the new object
    // into an NSRef.
    static NSRef<CaptureWindow> create() { return adoptNS(new CaptureWindow); }
    int keysSeen = 0;
    // Counts each key the window is given, so the test can see that keys reach the subclass.
    void keyDown(NSEvent*) override { ++keysSeen; }

  private:
    CaptureWindow() : NSWindow(NSZeroRect, NSTitledWindowMask) {}
};

struct Controller : NSNibOwner {
    NSWindow* mMainWindow = nullptr;
    CaptureWindow* mHotKeyDialog = nullptr;
    NSButton* mAssignButton = nullptr;
    NSButton* mMultipleSelection = nullptr;
    NSTextField* mTextContextField = nullptr;
    NSTextField* mGlyphDisplay = nullptr;
    NSPopUpButton* mTextItemsPopup = nullptr;
    // Both start non-null, so finding them null after loading shows the nib cleared them rather
    // than leaving them alone.
    NSTableView* mMissing = reinterpret_cast<NSTableView*>(1);
    NSTableView* mWrongClass = reinterpret_cast<NSTableView*>(1);
    std::vector<std::string> calls;
    bool awoken = false;
    bool outletsFilledWhenAwoken = false;

    Controller() {
        // Each outlet ties an object id in the file to a field; instantiation fills the field with
        // the wrapped object.
        outlet("mMainWindow", &mMainWindow);
        // The factory makes the file's window with this id a CaptureWindow, the type this outlet
        // asks for.
        outlet<CaptureWindow>("mHotKeyDialog", &mHotKeyDialog, [] { return CaptureWindow::create(); });
        outlet("mAssignButton", &mAssignButton);
        outlet("mMultipleSelection", &mMultipleSelection);
        outlet("mTextContextField", &mTextContextField);
        outlet("mGlyphDisplay", &mGlyphDisplay);
        outlet("mTextItemsPopup", &mTextItemsPopup);
        // No object has this id, so the field ends null.
        outlet("mNotInTheFile", &mMissing);
        // The object with this id is a button, not a table, so the field ends null.
        outlet("mCancelButton", &mWrongClass);
        // Both handlers go to record, which logs the sender's tag, or -1 for a null sender.
        action("assignShortcut:", &Controller::record);
        action("setContextInfo:", &Controller::record);
        action("closeHotKeyDialog:",
               [this](NSObject* sender) { calls.push_back("close " + std::to_string(sender->tag())); });
    }
    void record(NSObject* sender) { calls.push_back("tag " + std::to_string(sender ? sender->tag() : -1)); }
    // Called once the outlets are filled, which outletsFilledWhenAwoken records.
    void awakeFromNib() override {
        awoken = true;
        outletsFilledWhenAwoken = mMainWindow && mAssignButton;
    }
};

struct ProviderList : NSNibOwner {
    NSTableView* mProviderTableView = nullptr;
    int edits = 0;
    // The identifier lets two owners of this class each take only the ids and handlers qualified
    // with it, such as aliasProviders.editProvider:.
    explicit ProviderList(const char* identifier) {
        setNibIdentifier(identifier);
        outlet("mProviderTableView", &mProviderTableView);
        action("editProvider:", [this](NSObject*) { ++edits; });
    }
};

// The GTK widget behind a view, for driving it through the toolkit directly.
GtkWidget* widgetOf(NSView* view) {
    return view->nativeWidget();
}

TEST(Nib, ConnectsOutletsAndActionsByIdAndSendsAwakeFromNibLast) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Controller controller;
    ProviderList textProviders("textProviders");
    ProviderList aliasProviders("aliasProviders");
    NSRef<NSNib> nib = NSNib::createWithString(kMainWindow);
    // Three owners: the controller takes the unqualified ids, and each provider list takes the ids
    // carrying its identifier.
    ASSERT_TRUE(nib->instantiateWithOwners({&controller, &textProviders, &aliasProviders}));

    EXPECT_TRUE(controller.awoken);
    EXPECT_TRUE(controller.outletsFilledWhenAwoken);
    ASSERT_NE(controller.mMainWindow, nullptr);
    EXPECT_EQ(appkittest::utf8(controller.mMainWindow->title().get()), "Shortcuts");
    EXPECT_EQ(controller.mMainWindow->frame().size.width, 420);
    ASSERT_NE(controller.mHotKeyDialog, nullptr);
    // The file has two top-level windows: the main window and the hot key dialog.
    EXPECT_EQ(nib->topLevelWindows().size(), 2u);
    EXPECT_EQ(controller.mMissing, nullptr);
    EXPECT_EQ(controller.mWrongClass, nullptr) << "a button is no table";

    ASSERT_NE(controller.mTextContextField, nullptr);
    EXPECT_EQ(appkittest::utf8(controller.mTextContextField->stringValue()), "selected words");
    // stringValue reads the widget's current text, so a change made through GTK shows at once.
    gtk_entry_set_text(GTK_ENTRY(widgetOf(controller.mTextContextField)), "typed by the user");
    EXPECT_EQ(appkittest::utf8(controller.mTextContextField->stringValue()), "typed by the user");
    ASSERT_NE(controller.mGlyphDisplay, nullptr);
    // setStringValue writes through to the GtkLabel.
    controller.mGlyphDisplay->setStringValue(CFSTR("⌘⇧K"));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widgetOf(controller.mGlyphDisplay))), "⌘⇧K");

    ASSERT_NE(controller.mTextItemsPopup, nullptr) << "the name hint makes the GtkButton a pop-up button";

    // The two owners of one class reach the table qualified by their identifiers.
    ASSERT_NE(textProviders.mProviderTableView, nullptr);
    ASSERT_NE(aliasProviders.mProviderTableView, nullptr);
    EXPECT_NE(textProviders.mProviderTableView, aliasProviders.mProviderTableView);
    // Tags come from the hints tag=0 and tag=1, even though the first table's object in the file
    // is a scrolled window around a tree view.
    EXPECT_EQ(textProviders.mProviderTableView->tag(), 0);
    EXPECT_EQ(aliasProviders.mProviderTableView->tag(), 1);
    // Columns are found by their ids in the file; each table has only its own.
    EXPECT_NE(textProviders.mProviderTableView->tableColumnWithIdentifier(CFSTR("Name")), nullptr);
    EXPECT_NE(aliasProviders.mProviderTableView->tableColumnWithIdentifier(CFSTR("Alias")), nullptr);
    EXPECT_EQ(aliasProviders.mProviderTableView->tableColumnWithIdentifier(CFSTR("Name")), nullptr);

    // A handler that no owner registered is listed rather than failing the load.
    EXPECT_EQ(nib->unconnectedActions(), std::vector<std::string>{"nobodyHasThis:"});
}

TEST(Nib, ToolkitActivationSendsTheActionWithTheSendersTag) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Controller controller;
    ProviderList aliasProviders("aliasProviders");
    NSRef<NSNib> nib = NSNib::createWithString(kMainWindow);
    ASSERT_TRUE(nib->instantiateWithOwners({&controller, &aliasProviders}));

    // Sends assignShortcut: with tag 2.
    gtk_button_clicked(GTK_BUTTON(widgetOf(controller.mAssignButton)));
    ASSERT_NE(controller.mMultipleSelection, nullptr);
    EXPECT_EQ(controller.mMultipleSelection->state(), NSOffState);
    // A toolkit click toggles the check button on and sends setContextInfo: with tag 3.
    gtk_button_clicked(GTK_BUTTON(widgetOf(controller.mMultipleSelection)));
    EXPECT_EQ(controller.mMultipleSelection->state(), NSOnState);
    controller.mMultipleSelection->setState(NSOffState); // the program's change is no click
    // Activating the entry sends setContextInfo: with the entry's tag, 0 since it has no tag hint.
    g_signal_emit_by_name(widgetOf(controller.mTextContextField), "activate");
    // Looked up by id, since no outlet takes it; its click sends closeHotKeyDialog: with tag 0.
    auto* cancel = dynamic_cast<NSButton*>(nib->objectWithIdentifier("mCancelButton"));
    ASSERT_NE(cancel, nullptr);
    cancel->performClick();
    // Once the button is disabled, neither a toolkit click nor performClick sends the action, so
    // the log stays at four calls.
    controller.mAssignButton->setEnabled(false);
    gtk_button_clicked(GTK_BUTTON(widgetOf(controller.mAssignButton)));
    controller.mAssignButton->performClick();

    EXPECT_EQ(controller.calls, (std::vector<std::string>{"tag 2", "tag 3", "tag 0", "close 0"}));

    // Leaving the field sends its action once the user changed the text, not for the program's text.
    auto leaveField = [&] {
        // A focus change event with in set to FALSE, emitted as focus-out-event and freed
        // afterwards.
        GdkEvent* focusOut = gdk_event_new(GDK_FOCUS_CHANGE);
        focusOut->focus_change.in = FALSE;
        gboolean handled = FALSE;
        g_signal_emit_by_name(widgetOf(controller.mTextContextField), "focus-out-event", focusOut, &handled);
        gdk_event_free(focusOut);
    };
    // Trace: text set by the program, then leave, sends nothing; text typed, then leave, sends tag
    // 0; leaving again with no new typing sends nothing.
    controller.calls.clear();
    controller.mTextContextField->setStringValue(CFSTR("set by the program"));
    leaveField();
    gtk_entry_set_text(GTK_ENTRY(widgetOf(controller.mTextContextField)), "typed");
    leaveField();
    leaveField();
    EXPECT_EQ(controller.calls, std::vector<std::string>{"tag 0"});

    // row-activated became the table's double action.
    aliasProviders.mProviderTableView->performDoubleClickOnRow(0); // no rows: nothing
    EXPECT_EQ(aliasProviders.edits, 0);
    GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
    // A row-activated signal for row 0 with a null column still reaches editProvider: once.
    g_signal_emit_by_name(widgetOf(aliasProviders.mProviderTableView), "row-activated", path, nullptr);
    gtk_tree_path_free(path);
    EXPECT_EQ(aliasProviders.edits, 1);
}

TEST(Nib, WindowSubclassFromTheFileGetsItsKeys) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Controller controller;
    NSRef<NSNib> nib = NSNib::createWithString(kMainWindow);
    ASSERT_TRUE(nib->instantiateWithOwner(&controller));
    ASSERT_NE(controller.mHotKeyDialog, nullptr);
    // A key-down event carrying the character a.
    NSRef<NSEvent> key = NSEvent::keyEventWithType(NSKeyDown, 0, CFSTR("a"), CFSTR("a"), false, 0);
    // The CaptureWindow takes the key, so sendEvent reports it handled and keysSeen counts 1.
    EXPECT_TRUE(controller.mHotKeyDialog->sendEvent(key.get()));
    EXPECT_EQ(controller.mHotKeyDialog->keysSeen, 1);
    EXPECT_FALSE(controller.mMainWindow->sendEvent(key.get())) << "a plain window passes keys on";
}

TEST(Nib, RefusesBrokenFilesAndASecondInstantiation) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    struct Case {
        const char* name;
        std::string definition;
    };
    // Each case is input that must fail: not XML, an unknown widget class, the definition cut
    // after 600 characters, and no text at all.
    const Case cases[] = {
        {"not XML", "this is no interface"},
        {"unknown class", "<interface><object class=\"GtkNoSuchThing\" id=\"x\"/></interface>"},
        {"truncated", std::string(kMainWindow).substr(0, 600)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        Controller controller;
        NSRef<NSNib> nib = NSNib::createWithString(c.definition);
        // A failed load sends no awakeFromNib and fills no outlet.
        EXPECT_FALSE(nib->instantiateWithOwner(&controller)) << c.name;
        EXPECT_FALSE(controller.awoken) << c.name;
        EXPECT_EQ(controller.mMainWindow, nullptr) << c.name;
    }
    Controller controller;
    NSRef<NSNib> nib = NSNib::createWithString(kMainWindow);
    ASSERT_TRUE(nib->instantiateWithOwner(&controller));
    Controller second;
    // One nib instantiates only once; a second owner is refused.
    EXPECT_FALSE(nib->instantiateWithOwner(&second));
    // A file that cannot be read gives no nib at all.
    EXPECT_FALSE(NSNib::createWithContentsOfFile(CFSTR("/nonexistent/Main.ui")));
}

} // namespace
