#pragma once

// Shared by the window tests: a message box that records what it is shown and answers questions
// from a script, a main window in a folder of its own, and picture files of a chosen size.

#include "settings/process_runner.h"
#include "util/message_box.h"
#include "windows/form1.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct ShownMessage {
    QString text;
    QString caption;
    MessageIcon icon;
    bool question;
};

// Installed for the life of the object; questions take the queued answers in order and No when
// none is left.
class RecordingMessageBox : public cMessageBox {
public:
    RecordingMessageBox() { m_previous = cMessageBox::install(this); }
    ~RecordingMessageBox() override { cMessageBox::install(m_previous); }

    void showMessage(const QString &text, const QString &caption, MessageIcon icon) override
    {
        shown.append({text, caption, icon, false});
    }
    bool askYesNo(const QString &text, const QString &caption, MessageIcon icon) override
    {
        shown.append({text, caption, icon, true});
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QList<ShownMessage> shown;
    QList<bool> answers;

private:
    cMessageBox *m_previous = nullptr;
};

// A main window whose INI file, help file and outputs live in a temporary folder.
struct WindowUnderTest {
    QTemporaryDir folder;
    std::unique_ptr<Form1> form;

    // The panes' checks count picture pixels, so the window works at 100% unless a test asks
    // for another zoom.
    WindowUnderTest() : form(std::make_unique<Form1>(folder.path())) { form->zoomActualSize(); }

    QString path(const QString &name) const { return folder.filePath(name); }

#ifdef FLECKDESK_FIXTURES_DIR
    // Copies the photograph `fixture` into the window's folder as `name`, writable, and returns
    // its path.
    QString copyFixture(const QString &fixture, const QString &name) const
    {
        const QString copy = path(name);
        QFile::copy(QStringLiteral(FLECKDESK_FIXTURES_DIR "/") + fixture, copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        return copy;
    }
#endif

    template <typename Widget>
    Widget *child(const char *name) const
    {
        return form->findChild<Widget *>(name);
    }
    QScrollBar *bar(const char *name) const
    {
        return child<QScrollBar>(name);
    }
    QWidget *widget(const char *name) const
    {
        return child<QWidget>(name);
    }
    QWidget *clientArea() const
    {
        return widget("clientArea");
    }

    // Shows the window with a client area (the rectangle below the menu bar) of `size`.
    void showWithClientSize(const QSize &size)
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->resize(form->size() + size - clientArea()->size());
        QTRY_COMPARE(clientArea()->size(), size);
    }

    void activate()
    {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // Presses Stop once the engine has written something, as the main window's button would.
    void stopOnFirstOutput()
    {
        Form1 *window = form.get();
        QObject::connect(&window->processRunner(), &cProcessRunner::stdOutArrived, window,
                         [window](const QString &piece) {
                             if (!piece.isEmpty())
                                 window->stopProcessing();
                         });
    }
};

// The lines of a text file, without empty ones; none when it cannot be read.
inline QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Writes a plain picture of `size` into `folder` and returns its path.
inline QString writePicture(const QString &folder, const QString &name, const QSize &size,
                            const QColor &colour = QColor(40, 60, 90))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder + "/" + name;
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
