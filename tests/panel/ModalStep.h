#pragma once
// Working a modal dialog from a widget test: the step runs once the dialog's own loop is running.

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

// Runs `step` on the modal dialog of type D that the next action opens.
template <typename D> void OnModal(const std::function<void(D&)>& step)
{
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        step(*dialog);
    });
}
