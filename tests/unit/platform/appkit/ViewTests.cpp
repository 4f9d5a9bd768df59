// ViewTests.cpp - the view tree: ownership, frames in the superview, the window's content view.
#include "XvfbDisplay.h"

#include <AppKit/AppKit.h>

#include <gtest/gtest.h>

namespace {

// The test's own NSRef always holds one retain, and a superview holds one more. Moving the label
// between superviews must keep that second retain without doubling it.
TEST(ViewTree, SubviewsAreRetainedAndLeaveTheirOldSuperview) {
    NSRef<NSView> first = NSView::create(NSMakeRect(0, 0, 100, 100));
    NSRef<NSView> second = NSView::create(NSMakeRect(0, 0, 50, 50));
    NSRef<NSTextField> label = NSTextField::create(NSMakeRect(10, 20, 30, 10));

    first->addSubview(label.get());
    EXPECT_EQ(label->superview(), first.get());
    // The count is 2: the local reference plus first's hold on the label.
    EXPECT_EQ(label->retainCount(), 2);
    // Adding the label to a second view takes it out of first. The count stays at 2 and first is
    // left with no subviews.
    second->addSubview(label.get());
    EXPECT_EQ(label->superview(), second.get());
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(label->retainCount(), 2);

    // A view cannot become its own descendant.
    label->addSubview(second.get());
    // second is now label's superview, so the line above would make a cycle; adding label to
    // itself would too. After both attempts label must still have no children.
    label->addSubview(label.get());
    EXPECT_TRUE(label->subviews().empty());

    // Leaving the superview drops that view's retain, bringing the count back to 1.
    label->removeFromSuperview();
    EXPECT_EQ(label->superview(), nullptr);
    EXPECT_EQ(label->retainCount(), 1);
    label->removeFromSuperview(); // nothing to leave
    // Moving between superviews leaves the frame as it was created. The bounds are the same size
    // with origin 0,0.
    EXPECT_TRUE(NSEqualRects(label->frame(), NSMakeRect(10, 20, 30, 10)));
    EXPECT_TRUE(NSEqualRects(label->bounds(), NSMakeRect(0, 0, 30, 10)));
}

TEST(ViewTree, WindowSizesItsContentViewAndPlacesSubviewsOnScreen) {
    // With GTK widgets behind the views, so that their teardown runs too.
    KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
    // The content view the window makes for itself fills the window, at origin 0,0 in window
    // coordinates.
    NSRef<NSWindow> window = NSWindow::create(NSMakeRect(540, 216, 200, 100), NSBorderlessWindowMask,
                                              NSBackingStoreBuffered, true);
    ASSERT_TRUE(window->contentView());
    EXPECT_TRUE(NSEqualRects(window->contentView()->frame(), NSMakeRect(0, 0, 200, 100)));

    NSRef<NSImageView> imageView = NSImageView::create(NSMakeRect(0, 0, 10, 10));
    // The replacement content view is resized from 10 by 10 to the window's 200 by 100. The window
    // retains it, so its count becomes 2.
    window->setContentView(imageView.get());
    EXPECT_EQ(window->contentView(), imageView.get());
    EXPECT_EQ(imageView->window(), window.get());
    EXPECT_TRUE(NSEqualRects(imageView->frame(), NSMakeRect(0, 0, 200, 100)));
    EXPECT_EQ(imageView->retainCount(), 2);

    NSRef<NSView> child = NSView::create(NSMakeRect(20, 30, 4, 4));
    // A subview picks up its window from the superview it joins.
    imageView->addSubview(child.get());
    EXPECT_EQ(child->window(), window.get());
    // Converting to the screen adds the window origin to the child's frame origin, (540 + 20, 216
    // + 30) = (560, 246). The 4 by 4 size is unchanged.
    NSRect onScreen = child->convertRectToScreen(child->bounds());
    EXPECT_TRUE(NSEqualRects(onScreen, NSMakeRect(560, 246, 4, 4)));

    // Resizing the window resizes its content view to match.
    window->setFrame(NSMakeRect(0, 0, 300, 150), false);
    EXPECT_TRUE(NSEqualRects(imageView->frame(), NSMakeRect(0, 0, 300, 150)));

    // Dropping the last reference to the window releases the content view back to 1. It also
    // clears window() for the whole subtree.
    window = nullptr;
    EXPECT_EQ(imageView->retainCount(), 1);
    EXPECT_EQ(imageView->window(), nullptr);
    EXPECT_EQ(child->window(), nullptr);
}

} // namespace
