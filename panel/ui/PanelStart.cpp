#include "PanelStart.h"

#include "Global.h"
#include "MessageBoxPrompt.h"
#include "PanelInstance.h"
#include "PanelLook.h"
#include "TDM.h"
#include "TFrmMain.h"

#include <QApplication>

#include <sys/stat.h>

#include <memory>

void EndPanelOnExit(TFrmMain& main)
{
    QObject::connect(&main, &TFrmMain::exitRequested, qApp, [] { QCoreApplication::exit(0); });
}

int PanelMain(int argc, char** argv)
{
    // What the panel creates in the program folder (the store file, Setting.ini) stays the service's
    // group's to read and write, whoever of the group runs it.
    ::umask(0007);
    QApplication app(argc, argv);
    LoadQtTranslations();
    QApplication::setOrganizationName(PanelOrganization());
    QApplication::setApplicationName(PanelApplication());
    // Closing the window hides it to the tray; the program ends only through "退出".
    QApplication::setQuitOnLastWindowClosed(false);

    TMessageBoxPrompt prompt;
    const auto lock = ClaimPanelInstance(prompt);
    if (!lock)
        return 0;

    TGlobal settings(TGlobal::Role::Panel);
    Global = &settings;
    QApplication::setWindowIcon(PanelIcon());
    const auto dataModule = std::make_unique<TDM>(settings);

    TFrmMain main(settings);
    EndPanelOnExit(main);
    main.StartUp();
    const int status = QApplication::exec();
    Global = nullptr;
    return status;
}
