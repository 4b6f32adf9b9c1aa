/*
 * Supplies the panel's fixed names, its icon drawn at run time, the Kai font and Qt's Chinese
 * translation. DrawnIcon renders one pixmap per size through the caller's drawing function, and
 * PanelIcon draws through it.
 */
#include "PanelLook.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

QString PanelTitle()
{
    return QStringLiteral("zuzuv3.5");
}

QIcon DrawnIcon(const std::function<void(QPainter& painter, int size)>& draw)
{
    QIcon icon;
    // Each size gets its own pixmap, so the desktop can pick a drawn size rather than scaling one.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, size);
        // The painter is ended before the pixmap is added to the icon, so the drawing is complete
        // when it is stored.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon PanelIcon()
{
    return DrawnIcon([](QPainter& painter, int size) {
        painter.setBrush(QColor(0x1f, 0x6f, 0xb5));
        painter.setPen(Qt::NoPen);
        // Corners rounded by a fifth of the side: 3.2 pixels at size 16, 12.8 at size 64.
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        QFont font;
        font.setBold(true);
        // The letter is three quarters of the side by integer division: 12 pixels at 16, 16 at 22.
        font.setPixelSize(size * 3 / 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    });
}

QFont KaiFont()
{
    QFont font;
    // fonts-arphic-ukai gives the Kai typeface; the others are CJK fonts that Debian desktops carry.
    font.setFamilies({QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"),
                      QStringLiteral("KaiTi"), QStringLiteral("楷体_GB2312"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}

QString PanelOrganization()
{
    return QStringLiteral("Zuvo");
}

QString PanelApplication()
{
    return QStringLiteral("ZuvoEngine");
}

bool LoadQtTranslations()
{
    // Once per process; the translator lives as long as the application.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    // Parented to the application so that it lives as long as the application. When the file is
    // missing it is deleted at once and the static stays null, so a later call tries again.
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}
