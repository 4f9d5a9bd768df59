// DolphinShownItemsTests.cpp - which of a window's views answers, and what it answers, read from stand-in
// views that carry the class name, signal and slot Dolphin's views have.
#include "DolphinShownItems.h"

#include <KCoreDirLister>
#include <KFileItem>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A view as Dolphin's: it reports its selection only when its slot is called.
class DolphinView : public QWidget {
    Q_OBJECT
  public:
    explicit DolphinView(const QUrl& folder, QWidget* parent = nullptr) : QWidget(parent) {
        auto* model = new QObject(this);
        auto* lister = new KCoreDirLister(model);
        lister->setAutoErrorHandlingEnabled(false);
        lister->openUrl(folder);
        new QLineEdit(this);
    }
    KFileItemList selection;

  Q_SIGNALS:
    void selectionChanged(const KFileItemList& selection);

  private Q_SLOTS:
    void emitSelectionChangedSignal() { Q_EMIT selectionChanged(selection); }
};

// A view of another version, which no longer reports its selection on request.
class SilentView : public QWidget {
    Q_OBJECT
  public:
    explicit SilentView(QWidget* parent = nullptr) : QWidget(parent) { new KCoreDirLister(this); }
  Q_SIGNALS:
    void selectionChanged(const KFileItemList& selection);
};

namespace {

using filemanagers::dolphin::focusedView;
using filemanagers::dolphin::viewItems;

QApplication& application() {
    static int argc = 1;
    static char name[] = "dolphin_shown_items_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

KFileItem localFile(const QString& path) {
    return KFileItem(QUrl::fromLocalFile(path), QString(), KFileItem::Unknown);
}

struct Window {
    Window() {
        application();
        widget = std::make_unique<QWidget>();
        new QVBoxLayout(widget.get());
    }
    DolphinView* addView(const QString& folder) {
        auto* view = new DolphinView(QUrl::fromLocalFile(folder), widget.get());
        widget->layout()->addWidget(view);
        return view;
    }
    std::unique_ptr<QWidget> widget;
};

TEST(DolphinFocusedView, TheViewHoldingTheFocusElseTheOnlyOneOnScreen) {
    Window window;
    DolphinView* left = window.addView("/tmp");
    DolphinView* right = window.addView("/usr");
    window.widget->show();

    // Two views on screen (a split window) and the focus in neither: no guess.
    EXPECT_EQ(focusedView(window.widget.get()), nullptr);

    // The focus on a widget inside the right view (its item area).
    right->findChild<QLineEdit*>()->setFocus();
    EXPECT_EQ(focusedView(window.widget.get()), right);

    // A tab not shown is no candidate: the left view alone remains, focused or not.
    right->hide();
    EXPECT_EQ(focusedView(window.widget.get()), left);

    EXPECT_EQ(focusedView(nullptr), nullptr);
}

TEST(DolphinViewItems, TheSelectionInTheViewsOrderAndTheListersFolder) {
    Window window;
    DolphinView* view = window.addView("/tmp");
    // The view's order, not the alphabet's; an item with no local path is left out.
    view->selection = {localFile("/tmp/gamma"),
                       KFileItem(QUrl("trash:/0-beta"), QString(), KFileItem::Unknown),
                       localFile("/tmp/alpha")};
    std::optional<filemanagers::ShownItems> items = viewItems(view);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->selectedPaths, (std::vector<std::string>{"/tmp/gamma", "/tmp/alpha"}));
    EXPECT_EQ(items->folderPath, "/tmp");

    // Nothing selected: the folder alone.
    view->selection.clear();
    items = viewItems(view);
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->selectedPaths.empty());
    EXPECT_EQ(items->folderPath, "/tmp");
}

TEST(DolphinViewItems, NothingFromAViewThatCannotBeRead) {
    application();
    // No slot that reports the selection at once: a selection heard later could be stale.
    SilentView silent;
    EXPECT_FALSE(viewItems(&silent));

    // No lister of its own (or two): the folder is unknown.
    QWidget window;
    DolphinView view(QUrl::fromLocalFile("/tmp"), &window);
    new KCoreDirLister(&view);
    EXPECT_FALSE(viewItems(&view));
}

} // namespace

#include "DolphinShownItemsTests.moc"
