/*
 * Polls the condition about every ten milliseconds, running pending Qt events between tries, and
 * returns false once more than limitMs has passed after a failed check.
 */
#include "Eventually.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool Eventually(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}
