/*
 * Draws each tray state's icon at run time through DrawnIcon: a disc in the state's colour with a
 * white sign over it, painted in a unit square scaled to the requested size.
 */
#include "TrayIcons.h"

#include "PanelLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QColor colourOf(TTrayState state)
{
    switch (state) {
    case TTrayState::Running:
        return QColor(0x2e, 0x8b, 0x3e); // green
    case TTrayState::Paused:
        return QColor(0xd9, 0x8a, 0x00); // amber
    case TTrayState::Stopped:
        return QColor(0x6b, 0x72, 0x80); // grey
    case TTrayState::NotInstalled:
        break;
    }
    // NotInstalled, and any value outside the four cases, falls through to red.
    return QColor(0xc6, 0x28, 0x28); // red
}

// The sign of a state in the unit square, white on the disc.
void drawSign(QPainter& p, TTrayState state)
{
    switch (state) {
    case TTrayState::Running: {
        QPainterPath play;
        // The triangle spans x 0.38 to 0.76; its centroid at x (0.38+0.38+0.76)/3 ≈ 0.51 sits on
        // the disc's centre.
        play.moveTo(0.38, 0.26);
        play.lineTo(0.76, 0.5);
        play.lineTo(0.38, 0.74);
        play.closeSubpath();
        p.drawPath(play);
        return;
    }
    case TTrayState::Paused:
        // Two bars 0.15 wide with a 0.12 gap span 0.29 to 0.71, symmetric about 0.5.
        p.drawRect(QRectF(0.29, 0.26, 0.15, 0.48));
        p.drawRect(QRectF(0.56, 0.26, 0.15, 0.48));
        return;
    case TTrayState::Stopped:
        p.drawRect(QRectF(0.3, 0.3, 0.4, 0.4));
        return;
    case TTrayState::NotInstalled:
        p.drawRect(QRectF(0.42, 0.18, 0.16, 0.42));
        p.drawRect(QRectF(0.42, 0.67, 0.16, 0.15));
        return;
    }
}

} // namespace

QIcon TrayIcon(TTrayState state)
{
    return DrawnIcon([state](QPainter& p, int size) {
        p.scale(size, size);
        p.setPen(Qt::NoPen);
        p.setBrush(colourOf(state));
        p.drawEllipse(QRectF(0.03, 0.03, 0.94, 0.94));
        p.setBrush(Qt::white);
        drawSign(p, state);
    });
}
