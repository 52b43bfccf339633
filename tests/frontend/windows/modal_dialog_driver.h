#pragma once

// Answers the modal dialogs that a command opens while the test waits for the command: the
// answer runs on the first dialog of the wanted type that becomes the active modal window.

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTimer>

#include <functional>

// `answer` should close the dialog. When no such dialog opens within `timeoutMs`, nothing runs.
template <typename Dialog>
void whenModalDialogOpens(std::function<void(Dialog *)> answer, int timeoutMs = 10000)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, deadline] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        } else if (deadline.hasExpired()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

// The next open-file dialog chooses `path`.
inline void chooseInNextFileDialog(const QString &path)
{
    whenModalDialogOpens<QFileDialog>([path](QFileDialog *dialog) {
        dialog->selectFile(path);
        // QFileDialog's own accept(), which checks the name, is reached through QDialog's.
        static_cast<QDialog *>(dialog)->accept();
    });
}

// The next open-file dialog is cancelled.
inline void cancelNextFileDialog()
{
    whenModalDialogOpens<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
}
