#pragma once
// The panel's look: its title, its icon, and the Kai typeface of the status lines.

#include <QFont>
#include <QIcon>
#include <QString>

#include <functional>

class QPainter;

// The application title: window caption, tray hint and balloon title.
QString PanelTitle();
// The panel's icon, drawn at run time (the tray and the window).
QIcon PanelIcon();
// An icon drawn by `draw` at each size a desktop asks for, on a transparent square of `size` pixels.
QIcon DrawnIcon(const std::function<void(QPainter& painter, int size)>& draw);
// The organisation and application names the panel keeps its own settings under (the browsers' grid
// layouts): ~/.config/Zuvo/ZuvoEngine.conf, whatever the program's start set.
QString PanelOrganization();
QString PanelApplication();
// Qt's own texts (standard buttons, file dialogs, context menus) in Chinese like the rest of the panel,
// whatever the desktop's locale; false when the translation is not installed.
bool LoadQtTranslations();
// The font of Label1 and Label2: a Kai typeface, 15 pixels, bold; any CJK font when no Kai is installed.
QFont KaiFont();
