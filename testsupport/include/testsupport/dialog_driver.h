#pragma once

// Drives modal windows from a test: the action runs once the next dialog is up, inside its event loop.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pictrail::testing {

inline void pollForDialog(QWidget *below, std::function<void(QDialog &)> act, int triesLeft)
{
    QTimer::singleShot(10, [below, act = std::move(act), triesLeft]() mutable {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog != below && dialog->isVisible())
            act(*dialog);
        else if (triesLeft > 0)
            pollForDialog(below, std::move(act), triesLeft - 1);
        else
            ADD_FAILURE() << "no dialog opened";
    });
}

// Runs `act` on the next dialog that opens above the current modal window. Call it before the
// step that opens the dialog; `act` must close it.
inline void whenDialogOpens(std::function<void(QDialog &)> act)
{
    pollForDialog(QApplication::activeModalWidget(), std::move(act), 300);
}

// With PICTRAIL_SHOTS set to a folder, the window's picture goes there as `name`.png.
inline void saveShot(QWidget &window, const char *name)
{
    const QString folder = qEnvironmentVariable("PICTRAIL_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

} // namespace pictrail::testing
