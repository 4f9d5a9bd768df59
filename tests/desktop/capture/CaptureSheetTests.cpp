// CaptureSheetTests.cpp - the capture sheet from HotKeyWindow.ui on a private display: real key presses
// show the long and the short form and the three conflict messages, and its buttons report their tags.
// A picture of the sheet is kept beside the test as capture-sheet.png.
#include "CaptureDesktopSupport.h"

#include <HotKeyWindow.h>
#include <ShortcutList.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSBundle.h>
#include <Carbon/Events.h>
#include <TempHome.h>
#include <XvfbDisplay.h>

#include "appkit/WindowPeer.h"

namespace {

using namespace capturedesktop;
using testsupport::XvfbDisplay;

// Saves the part of the screen that the window and its sheet cover.
bool saveScreenshot(NSWindow* window, const char* path) {
    GtkWidget* widget = window->peer().window;
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdkWindow)
        return false;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdkWindow, &frame);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), frame.x, frame.y,
                                                    frame.width, frame.height);
    if (!picture)
        return false;
    bool saved = gdk_pixbuf_save(picture, path, "png", nullptr, nullptr);
    g_object_unref(picture);
    return saved;
}

TEST(CaptureSheet, KeyPressesShowBothFormsAndTheConflicts) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    testsupport::TempHome home;
    // The desktop's Command-Space, and a Services command on Command-Shift-L.
    testsupport::copyFixture("hot-keys/desktop-command-space.plist",
                             home.configHome() / "preferences/org.macplatform.system.plist");
    testsupport::copyFixture("hot-keys/services-make-note.plist",
                             home.dataHome() / "macplatform/services/notes.plist");
    NSBundle* bundle = NSBundle::mainBundle();
    ASSERT_NE(bundle, nullptr);

    NSApplication* app = NSApplication::sharedApplication();
    NSRef<NSWindow> main =
        NSWindow::create(NSMakeRect(200, 300, 560, 360), NSTitledWindowMask, NSBackingStoreBuffered, true);
    main->setTitle(CFSTR("Keyvane"));
    main->makeKeyAndOrderFront();

    std::vector<NSInteger> tags;
    HotKeyWindowNib sheet =
        LoadHotKeyWindow(bundle, [&](NSObject* sender) { tags.push_back(sender->tag()); });
    ASSERT_NE(sheet.window, nullptr);
    HotKeyWindow* window = sheet.window;
    ASSERT_NE(window->mShortcutDisplay, nullptr);
    ASSERT_NE(window->mGlyphDisplay, nullptr);
    ASSERT_NE(window->mConflictDisplay, nullptr);

    // Another command has Command-Option-K; the one being assigned has Command-Option-J.
    auto list = adoptCF(CreateShortcutList());
    AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/"), CFSTR("Upper"), CFSTR("k"), cmdKey | optionKey,
                kVK_ANSI_K, true);
    AddShortcut(list.get(), CFSTR("Text.plugin"), CFSTR("/Tools"), CFSTR("Lower"), CFSTR("j"),
                cmdKey | optionKey, kVK_ANSI_J, true);
    window->setShortcutList(list.get(), CFSTR("Text.plugin"), CFSTR("/Tools"), CFSTR("Lower"));
    window->resetHotKey();
    ASSERT_TRUE(app->beginSheet(window, main.get()));
    ASSERT_TRUE(runUntil([&] { return window->isKeyWindow(); })) << "the sheet never got the keyboard";

    FakeInput input;
    ASSERT_TRUE(input.ready());
    auto message = [&](CFStringRef key) {
        return utf8(bundle->localizedStringForKey(key, CFSTR(""), nullptr).get());
    };
    const std::string systemConflict = message(kSystemConflictKey);
    const std::string servicesConflict = message(kServicesConflictKey);
    // The message names the command that holds the combination and its plug-in.
    std::string keyvaneConflict = message(kKeyvaneConflictKey);
    for (const char* name : {"Upper", "Text.plugin"})
        if (auto at = keyvaneConflict.find("%@"); at != std::string::npos)
            keyvaneConflict.replace(at, 2, name);
    EXPECT_NE(systemConflict, "System_Conflict") << "the application's strings were not found";

    struct Case {
        std::vector<std::string> modifiers;
        const char* key;
        const char* longForm;
        const char* shortForm;
        const std::string& conflict;
    };
    const std::string none;
    const Case cases[] = {
        {{"Super_L", "Shift_L"}, "k", "Shift+Command+K", "\u21E7\u2318K", none},
        {{"Control_L", "Alt_L"}, "Escape", "Control+Option+esc", "^\u2325esc", none},
        {{}, "Left", "\u2190", "\u2190", none},
        {{}, "F5", "F5", "F5", none},
        {{"Super_L"}, "space", "Command+ ", "\u2318 ", systemConflict},
        {{"Super_L", "Shift_L"}, "l", "Shift+Command+L", "\u21E7\u2318L", servicesConflict},
        {{"Super_L", "Alt_L"}, "j", "Option+Command+J", "\u2325\u2318J", none},
        {{"Super_L", "Alt_L"}, "k", "Option+Command+K", "\u2325\u2318K", keyvaneConflict},
    };
    for (const Case& c : cases) {
        input.press(c.modifiers, c.key);
        EXPECT_TRUE(runUntil([&] { return utf8(window->mShortcutDisplay->stringValue()) == c.longForm; }))
            << "shown: " << utf8(window->mShortcutDisplay->stringValue()) << ", expected " << c.longForm;
        EXPECT_EQ(utf8(window->mGlyphDisplay->stringValue()), c.shortForm) << c.longForm;
        EXPECT_EQ(utf8(window->mConflictDisplay->stringValue()), c.conflict) << c.longForm;
    }
    EXPECT_EQ(window->getKeyCode(), kVK_ANSI_K);
    EXPECT_EQ(window->getCarbonModifiers(), cmdKey | optionKey);

    // Let the labels draw before the picture is taken.
    for (int turn = 0; turn < 10; ++turn)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
    EXPECT_TRUE(saveScreenshot(main.get(), CAPTURE_SCREENSHOT_PATH));

    // Caps Lock is kept in the capture but shown nowhere, and then matches no desktop key.
    input.press({}, "Caps_Lock");
    input.press({"Super_L"}, "space");
    EXPECT_TRUE(runUntil([&] { return window->getCarbonModifiers() == (cmdKey | alphaLock); }));
    EXPECT_EQ(utf8(window->mShortcutDisplay->stringValue()), "Command+ ");
    EXPECT_EQ(utf8(window->mConflictDisplay->stringValue()), "");
    input.press({}, "Caps_Lock");

    // The buttons: a real click on Assign reports its tag.
    NSButton* assign = dynamic_cast<NSButton*>(sheet.nib->objectWithIdentifier("hotKeyAssignButton"));
    ASSERT_NE(assign, nullptr);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(screenPoint(widgetOf(assign), x, y));
    input.click(x, y);
    EXPECT_TRUE(runUntil([&] { return !tags.empty(); }));
    EXPECT_EQ(tags, std::vector<NSInteger>{1});
    for (const char* id : {"hotKeyRemoveButton", "hotKeyCancelButton"}) {
        auto* button = dynamic_cast<NSButton*>(sheet.nib->objectWithIdentifier(id));
        ASSERT_NE(button, nullptr) << id;
        button->performClick();
    }
    EXPECT_EQ(tags, (std::vector<NSInteger>{1, 2, 3}));

    app->endSheet(window);
    window->orderOut();
    main->orderOut();
}

} // namespace
