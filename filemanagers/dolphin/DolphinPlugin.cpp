// DolphinPlugin.cpp - the KIO overlay-icon plug-in that Dolphin loads into its process for its views: it
// answers Keyvane's selection query for Dolphin's front window. Dolphin offers no extension that hears
// the selection, but makes its overlay-icon plug-ins as soon as it makes a view; this one gives no
// overlays and only starts answering, once per process.
#include "DolphinShownItems.h"
#include "GObjectReading.h"
#include "SelectionAnswer.h"

#include <KOverlayIconPlugin>
#include <QStringList>
#include <QtGlobal>

namespace {

void startAnsweringOnce() {
    static bool started = false;
    if (started)
        return;
    started = true;
    // Dolphin may delete the plug-in and Qt unload its library; the handler and its port must stay.
    filemanagers::keepModuleLoaded(reinterpret_cast<const void*>(&startAnsweringOnce));
    if (OSErr status = filemanagers::InstallSelectionAnswer(filemanagers::dolphin::frontWindowItems))
        qWarning("Keyvane: cannot answer selection queries (error %d)", int(status));
}

} // namespace

class KeyvaneOverlayIconPlugin : public KOverlayIconPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.kde.overlayicon.keyvane" FILE "keyvane-dolphin.json")
  public:
    explicit KeyvaneOverlayIconPlugin(QObject* parent = nullptr) : KOverlayIconPlugin(parent) {
        startAnsweringOnce();
    }

    QStringList getOverlays(const QUrl&) override { return {}; }
};

#include "DolphinPlugin.moc"
