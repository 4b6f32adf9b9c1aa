#pragma once
// A virtual X screen (Xvfb) for tests of the tray program as a real process: a tray host (trayer) to
// start on it, the visible windows of a process as xdotool reads them, and a close request as a window
// manager sends it.

#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

class TVirtualScreen
{
public:
    struct TWindow
    {
        quint32 id = 0;
        QString name;
        QRect geometry;
    };

    // Starts Xvfb and waits until it takes connections.
    TVirtualScreen();
    // Ends the tray host and the screen, by their pids.
    ~TVirtualScreen();

    bool IsUp() const { return !m_display.isEmpty(); }
    // The environment of a program on this screen: the xcb platform, and no session bus, so that a tray
    // icon goes to the screen's tray host and nowhere else.
    QProcessEnvironment Environment() const;
    // Starts trayer at the top right edge and waits until it shows.
    bool StartTray();
    // The visible windows of the process `pid`, their places read in one go (a short-lived window such as
    // a balloon is not missed between two questions); their names are read only with `names`.
    QList<TWindow> VisibleWindows(qint64 pid, bool names = true) const;
    // Asks the window to close (WM_DELETE_WINDOW), as the title bar's close button does.
    bool RequestClose(quint32 window) const;
    // A double click of the first button at the middle of `at`.
    void DoubleClick(const QRect& at) const;
    // The key `key` (xdotool's name) to `window`, which gets the keyboard focus first.
    void Key(quint32 window, const QString& key) const;

private:
    QString xdotool(const QStringList& arguments) const;

    QProcess m_xvfb;
    QProcess m_tray;
    QString m_display;
};
