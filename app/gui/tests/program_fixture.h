#pragma once

// The desktop program started as a user starts it, with its settings, user data and workspace
// in a test folder, and a hand on the keyboard that answers the dialogs the program opens.

#include "pictrail_program.h"
#include "testsupport/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace pictrail::testing {

inline QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

class AProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(dir.path() / "config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, q(dir.path() / "system"));
        qputenv("PICTRAIL_USER_DATA_DIR", QByteArray::fromStdString(dir.path().string() + "/user"));
        program = std::make_unique<PictrailProgram>(q(dir.path() / "workspace"));
        connectDriver();
    }

    void TearDown() override
    {
        m_driver.stop();
        program.reset();
    }

    // What to do with the next modal dialog of the given kind; dialogs without an answer are
    // accepted (message boxes: their first button) so that nothing waits for a user.
    void answerFileDialog(QString path) { m_files.push_back(std::move(path)); }
    void answerDialog(std::function<void(QDialog *)> answer) { m_dialogs.push_back(std::move(answer)); }
    void answerMessage(QMessageBox::StandardButton button) { m_buttons.push_back(button); }
    QStringList messagesShown() const { return m_messages; }

    pictrail::testing::TempDir dir;
    std::unique_ptr<PictrailProgram> program;

private:
    void connectDriver()
    {
        QObject::connect(&m_driver, &QTimer::timeout, [this] { answerModal(); });
        m_driver.start(50);
    }

    void answerModal()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() == QLatin1String("ProgressWindow") || modal == m_answering)
            return;
        // Answered one tick after it appears: by then its own event loop runs. An answer given while
        // it is still being shown would be lost, and the dialog would wait for ever.
        if (modal != m_appeared) {
            m_appeared = modal;
            return;
        }
        m_answering = modal;
        // From the dialog's own loop, so that this timer goes on meanwhile and can answer a dialog the
        // answer opens in turn.
        QTimer::singleShot(0, modal, [this, modal] { answer(modal); });
    }

    void answer(QWidget *modal)
    {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_messages << box->text();
            if (!m_buttons.empty()) {
                QAbstractButton *chosen = box->button(m_buttons.front());
                m_buttons.pop_front();
                if (chosen != nullptr) {
                    chosen->click();
                    return;
                }
            }
            const auto buttons = box->buttons();
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            (yes != nullptr ? yes : ok != nullptr ? ok : buttons.value(0))->click();
        } else if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
            if (m_files.empty()) {
                chooser->reject();
            } else {
                const QString path = m_files.front();
                m_files.pop_front();
                // Typed into the name field, as a user would: in folder mode selectFile() leaves it.
                if (auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                else
                    chooser->selectFile(path);
                static_cast<QDialog *>(chooser)->accept(); // its own accept() is protected
            }
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            if (!m_dialogs.empty()) {
                const auto answer = std::move(m_dialogs.front());
                m_dialogs.pop_front();
                answer(dialog);
            } else {
                dialog->accept();
            }
        }
    }

    QTimer m_driver;
    QPointer<QWidget> m_appeared;
    QPointer<QWidget> m_answering;
    std::deque<QString> m_files;
    std::deque<std::function<void(QDialog *)>> m_dialogs;
    std::deque<QMessageBox::StandardButton> m_buttons;
    QStringList m_messages;
};

} // namespace pictrail::testing
