/*
 * Runs an Xvfb server and drives programs on it through the xdotool command line and one raw xcb
 * connection. The constructor learns the display number from the server itself; m_display stays
 * empty when anything fails, and IsUp reads exactly that. Every child started afterwards (xdotool,
 * trayer) gets its DISPLAY from Environment(), so all of them act on this one screen. The
 * destructor stops trayer before Xvfb.
 */
#include "VirtualScreen.h"

#include "Eventually.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

TVirtualScreen::TVirtualScreen()
{
    // -displayfd 1 makes Xvfb pick a free display and print its number on standard output.
    // -nolisten tcp keeps the server off the network, and the screen is 1024x768 at depth 24.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    // Up to 30 seconds for the display number's line; without it m_display stays empty and IsUp is
    // false.
    if (!m_xvfb.waitForStarted() || !Eventually([&] { return m_xvfb.canReadLine(); }, 30000))
        return;
    // A line "99\n" becomes ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine()).trimmed();
    // The number alone does not prove the server accepts clients, so xdotool polls the screen
    // geometry until it answers. If it never does, m_display is cleared.
    if (!Eventually([&] { return !xdotool({QStringLiteral("getdisplaygeometry")}).isEmpty(); }))
        m_display.clear();
}

TVirtualScreen::~TVirtualScreen()
{
    // trayer goes first, as a client of the server. Each process is sent SIGTERM by pid and given
    // up to 10 seconds.
    for (QProcess* process : {&m_tray, &m_xvfb}) {
        if (process->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
            process->waitForFinished(10000);
        }
    }
}

QProcessEnvironment TVirtualScreen::Environment() const
{
    // Starts from the test's own environment, so PATH and the rest carry over to the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

bool TVirtualScreen::StartTray()
{
    // Ready once its panel shows on the screen. A tray host that does not show within the wait is
    // started once more (a trayer that came up before the screen answered it may never map its panel).
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A trayer still running from the earlier attempt, or an earlier call, is ended first, so
        // at most one tray host is left.
        if (m_tray.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_tray.processId()), SIGTERM);
            m_tray.waitForFinished(10000);
        }
        m_tray.setProcessEnvironment(Environment());
        // Docked at the top edge, aligned right, as wide as its icons ask and 28 pixels high.
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                      QStringLiteral("--height"), QStringLiteral("28"), QStringLiteral("--SetDockType"),
                      QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false")});
        // Ready means xdotool finds a visible window owned by trayer's pid, within Eventually's
        // default wait. After two failed attempts the method returns false.
        if (m_tray.waitForStarted() && Eventually([&] {
                return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(m_tray.processId())})
                            .isEmpty();
            }))
            return true;
    }
    return false;
}

QString TVirtualScreen::xdotool(const QStringList& arguments) const
{
    // Runs synchronously with a 15-second cap and returns the trimmed standard output. Callers
    // read an empty answer as nothing found.
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(15000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QList<TVirtualScreen::TWindow> TVirtualScreen::VisibleWindows(qint64 pid, bool names) const
{
    QList<TWindow> windows;
    // One xdotool call: search --all with an empty --name pattern matches windows of any name
    // owned by pid. getwindowgeometry --shell then prints a WINDOW=, X=, Y=, WIDTH=, HEIGHT= block
    // for each window found (%@).
    const QStringList lines =
        xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), QString(),
                 QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QStringLiteral("%@")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The parse relies on that order: WINDOW= starts a record and HEIGHT= completes it. For
    // example, WINDOW=4194305, X=10, Y=20, WIDTH=300, HEIGHT=100 gives id 4194305 at
    // QRect(10,20,300,100). Lines with other keys are ignored.
    TWindow window;
    int x = 0, y = 0, width = 0;
    for (const QString& line : lines) {
        // Everything after the first '='.
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("WINDOW="))) {
            window = {};
            window.id = value.toUInt();
        } else if (line.startsWith(QLatin1String("X="))) {
            x = value.toInt();
        } else if (line.startsWith(QLatin1String("Y="))) {
            y = value.toInt();
        } else if (line.startsWith(QLatin1String("WIDTH="))) {
            width = value.toInt();
        } else if (line.startsWith(QLatin1String("HEIGHT="))) {
            // A window that went away between the search and the question has no size.
            if (width > 0 && value.toInt() > 0) {
                window.geometry = QRect(x, y, width, value.toInt());
                windows.append(window);
            }
        }
    }
    // Names cost one more xdotool run per window. That is why the balloon watcher, polling
    // quickly, passes false.
    if (names)
        for (TWindow& w : windows)
            w.name = xdotool({QStringLiteral("getwindowname"), QString::number(w.id)});
    return windows;
}

// Opens its own connection to this screen, outside any window manager, and sends the ICCCM close
// message directly. Returns false when the connection fails or the round trip gets no reply.
bool TVirtualScreen::RequestClose(quint32 window) const
{
    const QByteArray display = m_display.toLatin1();
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // Interns an atom by name, creating it if absent (only_if_exists 0). It yields XCB_ATOM_NONE
    // when no reply comes, and the reply xcb allocated is freed with std::free.
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32: the data is five 32-bit words, the protocol atom first and the timestamp second.
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With propagate 0 and an empty event mask, the client message goes to the client that created
    // the window.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // A round trip: the server has passed the request on before anything the caller sends next.
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    // true means only that the server answered the round trip, not that the window closed.
    const bool sent = reply != nullptr;
    std::free(reply);
    xcb_disconnect(connection);
    return sent;
}

void TVirtualScreen::DoubleClick(const QRect& at) const
{
    // The pointer moves to the middle of the rectangle, then button 1 is clicked twice, 80
    // milliseconds apart.
    xdotool(
        {QStringLiteral("mousemove"), QString::number(at.center().x()), QString::number(at.center().y())});
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

void TVirtualScreen::Key(quint32 window, const QString& key) const
{
    // Without a window manager the focus would follow the pointer: the window gets it explicitly.
    const QString id = QString::number(window);
    // --sync waits until the focus has arrived, so the key below does not go to another window.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), id, key});
}
