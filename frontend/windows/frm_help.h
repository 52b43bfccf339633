#pragma once

#include <QWidget>

class QTextBrowser;

// The help window: the HTML help file shown inside the program, opened at a topic.
class frmHelp : public QWidget {
    Q_OBJECT

public:
    // The anchor of the topic for a help context number; "" (the top of the file) for 0.
    static QString anchorForContext(int context);

    frmHelp(const QString &helpFile, QWidget *parent);

    // Shows the help file at the topic of `context` and brings the window to the front.
    void showContext(int context);
    QString helpFile() const { return m_helpFile; }

private:
    QString m_helpFile;
    QTextBrowser *m_browser;
};
