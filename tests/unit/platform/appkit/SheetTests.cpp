// SheetTests.cpp - sheets end with the code given to endSheet, one at a time per window; modal runs end with
// their code.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <vector>

using testsupport::XvfbDisplay;

namespace {

NSRef<NSWindow> titledWindow(NSRect frame) {
    // Titled, buffered and deferred; the frame is in screen coordinates.
    return NSWindow::create(frame, NSTitledWindowMask, NSBackingStoreBuffered, true);
}

TEST(Sheet, EndsWithItsReturnCodeAndStaysUntilOrderedOut) {
    // Skips unless an Xvfb display with the given window manager is available.
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    NSApplication* app = NSApplication::sharedApplication();
    NSRef<NSWindow> main = titledWindow(NSMakeRect(100, 100, 500, 400));
    NSRef<NSWindow> sheet = titledWindow(NSMakeRect(0, 0, 300, 120));
    main->makeKeyAndOrderFront();

    std::vector<NSModalResponse> codes;
    NSWindow* endedSheet = nullptr;
    // The callback receives the ended sheet and its code; both are captured by reference and
    // checked after endSheet.
    ASSERT_TRUE(app->beginSheet(sheet.get(), main.get(), [&](NSWindow* s, NSModalResponse code) {
        endedSheet = s;
        codes.push_back(code);
    }));
    EXPECT_EQ(main->attachedSheet(), sheet.get());
    EXPECT_EQ(sheet->sheetParent(), main.get());
    EXPECT_TRUE(sheet->isVisible());
    // In GTK terms the sheet is modal and transient for its parent window.
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(sheet->nativeWindow())));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(sheet->nativeWindow())),
              GTK_WINDOW(main->nativeWindow()));
    // Centred on the window, hanging from its top edge.
    EXPECT_EQ(sheet->frame().origin.x, 200);
    EXPECT_EQ(NSMaxY(sheet->frame()), NSMaxY(main->frame()));

    NSRef<NSWindow> second = titledWindow(NSMakeRect(0, 0, 100, 100));
    // Refused because main already has a sheet attached.
    EXPECT_FALSE(app->beginSheet(second.get(), main.get())) << "one sheet per window";
    // Refused because this sheet is already attached to main.
    EXPECT_FALSE(app->beginSheet(sheet.get(), second.get())) << "a shown sheet is not shown twice";

    // Runs the callback once with code 2, detaches the sheet and drops its modality, but leaves it
    // visible.
    app->endSheet(sheet.get(), 2);
    EXPECT_EQ(codes, std::vector<NSModalResponse>{2});
    EXPECT_EQ(endedSheet, sheet.get());
    EXPECT_EQ(main->attachedSheet(), nullptr);
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(sheet->nativeWindow())));
    EXPECT_TRUE(sheet->isVisible()) << "ordering out is the caller's";
    app->endSheet(sheet.get(), 3);
    EXPECT_EQ(codes.size(), 1u) << "an ended sheet ends once";
    sheet->orderOut();

    // After ordering out, the window accepts a sheet again, without a callback; endSheet is called
    // without a code.
    ASSERT_TRUE(app->beginSheet(sheet.get(), main.get())) << "the window takes a sheet again";
    app->endSheet(sheet.get());
    sheet->orderOut();
}

TEST(Sheet, ADestroyedWindowLeavesNoDanglingSheet) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSApplication* app = NSApplication::sharedApplication();
    NSRef<NSWindow> sheet = titledWindow(NSMakeRect(0, 0, 100, 100));
    {
        NSRef<NSWindow> main = titledWindow(NSMakeRect(0, 0, 300, 300));
        ASSERT_TRUE(app->beginSheet(sheet.get(), main.get()));
        // main is destroyed at the end of this block, after the sheet has ended.
        app->endSheet(sheet.get(), 0);
    }
    // The sheet keeps no parent pointer to the destroyed window.
    EXPECT_EQ(sheet->sheetParent(), nullptr);
}

TEST(Modal, RunModalAnswersTheCodeGivenToStopModal) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSApplication* app = NSApplication::sharedApplication();
    NSRef<NSWindow> dialog = titledWindow(NSMakeRect(50, 50, 200, 100));
    // The idle callback runs inside the loop that runModalForWindow starts, so modalWindow() is
    // set while it runs.
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* application = static_cast<NSApplication*>(data);
            EXPECT_NE(application->modalWindow(), nullptr);
            application->stopModalWithCode(NSModalResponseOK);
            application->stopModalWithCode(NSModalResponseCancel); // the first stop counts
            return G_SOURCE_REMOVE;
        },
        app);
    EXPECT_EQ(app->runModalForWindow(dialog.get()), NSModalResponseOK);
    // Once the run ends, no modal window remains.
    EXPECT_EQ(app->modalWindow(), nullptr);
    app->stopModal(); // nothing running: ignored
    // A null window is not run; the answer is NSModalResponseAbort.
    EXPECT_EQ(app->runModalForWindow(nullptr), NSModalResponseAbort);
}

} // namespace
