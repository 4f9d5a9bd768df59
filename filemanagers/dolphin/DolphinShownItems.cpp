// DolphinShownItems.cpp - reading the front window's folder view inside Dolphin.
#include "DolphinShownItems.h"

#include <KCoreDirLister>
#include <KFileItem>
#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace filemanagers::dolphin {

namespace {

constexpr const char* viewClass = "DolphinView";

// The folder views on screen in the window, in the order of its widget tree.
std::vector<QWidget*> viewsOnScreen(QWidget* window) {
    std::vector<QWidget*> views;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->inherits(viewClass) && widget->isVisible())
            views.push_back(widget);
    return views;
}

// A view reports its selection with selectionChanged(KFileItemList), in the view's order, but only a
// moment after the selection changes. Its emitSelectionChangedSignal slot reports it at once: the
// selection is read by listening while asking for it.
class SelectionListener : public QObject {
    Q_OBJECT
  public:
    std::optional<KFileItemList> read(QObject* view) {
        if (view->metaObject()->indexOfMethod("emitSelectionChangedSignal()") < 0)
            return std::nullopt;
        if (!connect(view, SIGNAL(selectionChanged(KFileItemList)), this, SLOT(take(KFileItemList)),
                     Qt::DirectConnection))
            return std::nullopt;
        QMetaObject::invokeMethod(view, "emitSelectionChangedSignal", Qt::DirectConnection);
        disconnect(view, nullptr, this, nullptr);
        return m_selection;
    }

  private Q_SLOTS:
    void take(const KFileItemList& items) { m_selection = items; }

  private:
    std::optional<KFileItemList> m_selection;
};

// The lister of the view's own model: the view owns its model, which owns its lister.
KCoreDirLister* listerOf(QWidget* view) {
    QList<KCoreDirLister*> listers = view->findChildren<KCoreDirLister*>();
    return listers.size() == 1 ? listers.front() : nullptr;
}

} // namespace

QWidget* focusedView(QWidget* window) {
    if (!window)
        return nullptr;
    std::vector<QWidget*> views = viewsOnScreen(window);
    QWidget* focus = window->focusWidget();
    for (QWidget* view : views)
        if (focus && (focus == view || view->isAncestorOf(focus)))
            return view;
    return views.size() == 1 ? views.front() : nullptr;
}

std::optional<ShownItems> viewItems(QWidget* view) {
    KCoreDirLister* lister = listerOf(view);
    if (!lister)
        return std::nullopt;
    SelectionListener listener;
    std::optional<KFileItemList> selection = listener.read(view);
    if (!selection)
        return std::nullopt;
    ShownItems items;
    for (const KFileItem& item : *selection) {
        QString path = item.localPath();
        if (!path.isEmpty())
            items.selectedPaths.push_back(path.toStdString());
    }
    if (const QUrl folder = lister->url(); folder.isLocalFile())
        items.folderPath = folder.toLocalFile().toStdString();
    return items;
}

std::optional<ShownItems> frontWindowItems() {
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        // Under another client's keyboard grab no window is active: the only window showing a view.
        std::vector<QWidget*> candidates;
        for (QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel->isVisible() && !viewsOnScreen(topLevel).empty())
                candidates.push_back(topLevel);
        if (candidates.size() != 1)
            return std::nullopt;
        window = candidates.front();
    }
    QWidget* view = focusedView(window->window());
    if (!view)
        return std::nullopt;
    return viewItems(view);
}

} // namespace filemanagers::dolphin

#include "DolphinShownItems.moc"
