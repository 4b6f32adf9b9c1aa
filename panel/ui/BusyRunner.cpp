/*
 * Hands the work to a worker thread and runs a local event loop, with user input excluded, until
 * the thread ends.
 */
#include "BusyRunner.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

void RunBusy(const std::function<void()>& work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // A thread that has already finished needs no loop; the wait below still joins it before the
    // cursor is restored.
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    QApplication::restoreOverrideCursor();
}
