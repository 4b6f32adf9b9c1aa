#pragma once
// The panel's look: its title, its icon, and the Kai typeface of the status lines.

#include <QFont>
#include <QIcon>
#include <QString>

// The application title: window caption, tray hint and balloon title.
QString PanelTitle();
// The panel's icon, drawn at run time (the tray and the window).
QIcon PanelIcon();
// The organisation and application names the panel keeps its own settings under (the browsers' grid
// layouts): ~/.config/Zuvo/ZuvoEngine.conf, whatever the program's start set.
QString PanelOrganization();
QString PanelApplication();
// Qt's own texts (standard buttons, file dialogs, context menus) in Chinese like the rest of the panel,
// whatever the desktop's locale; false when the translation is not installed.
bool LoadQtTranslations();
// The font of Label1 and Label2: a Kai typeface, 15 pixels, bold; any CJK font when no Kai is installed.
QFont KaiFont();
