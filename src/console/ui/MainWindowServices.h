#pragma once
// What the main window asks of windows and work that live above the console
// (rate-table editor, options, communication, reports). The program entry
// installs these; an empty service leaves its menu item without effect.
#include <QString>
#include <functional>

class TFMain;

namespace yarvo::ui {

struct MainWindowServices {
    // Rate tables: kind is "DAT", "TAB" or "COS".
    std::function<void(TFMain *, const QString &kind)> openTableWindow;
    std::function<void(TFMain *)> createAcronym;
    std::function<void(TFMain *, const QString &acronym)> renameAcronym;
    std::function<void(TFMain *, const QString &acronym)> deleteAcronym;
    // Options window ("Configuración").
    std::function<void(TFMain *)> showOptions;
    // Built once per main window, after its pages exist (embedding pages).
    std::function<void(TFMain *)> decorate;
};

void setMainWindowServices(MainWindowServices services);
const MainWindowServices &mainWindowServices();

}  // namespace yarvo::ui
