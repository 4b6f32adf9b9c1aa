#include "PanelStart.h"

#include "Global.h"
#include "MessageBoxPrompt.h"
#include "PanelInstance.h"
#include "PanelLook.h"
#include "TDM.h"
#include "TFrmMain.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <memory>

void EndPanelOnExit(TFrmMain& main)
{
    QObject::connect(&main, &TFrmMain::exitRequested, qApp, [] { QCoreApplication::exit(0); });
}

int PanelMain(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    // Without a tray on the desktop the window is the only way in.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        main.ShowFromTray();
    const int status = QApplication::exec();
    Global = nullptr;
    return status;
}
