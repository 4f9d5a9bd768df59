// PcmanfmModule.cpp - the module PCManFM loads from its modules folder: it answers Keyvane's selection
// query for PCManFM's front window. PCManFM offers its modules only a status-bar hook (the
// "tab_page_status" type); the module takes its place among those to be started once, and adds nothing
// to the status bar.
#include "GObjectReading.h"
#include "PcmanfmShownItems.h"
#include "SelectionAnswer.h"

#include <pcmanfm-modules.h>

namespace {

gboolean startAnswering() {
    // libfm closes a module only when its type refuses it; the handler must stay whatever happens.
    filemanagers::keepModuleLoaded(reinterpret_cast<const void*>(&startAnswering));
    if (OSErr status = filemanagers::InstallSelectionAnswer(filemanagers::pcmanfm::frontWindowItems)) {
        g_warning("Keyvane: cannot answer selection queries (error %d)", status);
        return FALSE;
    }
    return TRUE;
}

void stopAnswering() {}

// PCManFM refuses a module of this type without a status-bar hook; this one appends nothing.
char* noStatusText(FmFileInfoList*, gint) {
    return nullptr;
}

} // namespace

// What libfm looks up in a module (FM_DEFINE_MODULE spelled out, with the visibility the version script
// keeps): the type's version, the module's name and the type's callbacks.
extern "C" {
G_MODULE_EXPORT int module_tab_page_status_version = FM_MODULE_tab_page_status_VERSION;
G_MODULE_EXPORT char module_name[] = "keyvane";
G_MODULE_EXPORT FmTabPageStatusInit fm_module_init_tab_page_status = {startAnswering, stopAnswering,
                                                                      noStatusText};
}
