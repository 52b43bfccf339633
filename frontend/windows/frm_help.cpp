/*
 * A separate help window that shows the program's HTML help file in a text browser and opens it at
 * the topic for a help context number. showContext turns the number into an anchor with
 * anchorForContext, loads the file at that anchor and brings the window forward. Back follows the
 * browser's history and is enabled only while there is a page to go back to. Contents reopens the
 * file at its top.
 */
#include "windows/frm_help.h"

#include "util/program_identity.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

QString frmHelp::anchorForContext(int context)
{
    // Example: context 10060 gives "context-10060"; zero or any negative number gives an empty
    // anchor.
    return context > 0 ? "context-" + QString::number(context) : QString();
}

frmHelp::frmHelp(const QString &helpFile, QWidget *parent) : QWidget(parent, Qt::Window), m_helpFile(helpFile)
{
    setObjectName("frmHelp");
    // Closing destroys the window, so an owner holding a pointer to it must not use that pointer
    // after Close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(programTitle() + " Help");
    resize(640, 560);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName("helpBrowser");
    m_browser->setOpenExternalLinks(true);

    auto *cmdBack = new QPushButton("Back", this);
    cmdBack->setObjectName("cmdBack");
    cmdBack->setEnabled(false);
    auto *cmdContents = new QPushButton("Contents", this);
    cmdContents->setObjectName("cmdContents");
    auto *cmdClose = new QPushButton("Close", this);
    cmdClose->setObjectName("cmdClose");
    connect(cmdBack, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, cmdBack, &QPushButton::setEnabled);
    connect(cmdContents, &QPushButton::clicked, this, [this] { showContext(0); });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdContents);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addLayout(buttons);
}

void frmHelp::showContext(int context)
{
    QUrl page = QUrl::fromLocalFile(m_helpFile);
    page.setFragment(anchorForContext(context));
    m_browser->setSource(page);
    // With no anchor there is no topic to scroll to, so the view is put at the top explicitly, for
    // example when Contents follows a topic further down.
    if (context <= 0)
        m_browser->verticalScrollBar()->setValue(0);
    show();
    raise();
    activateWindow();
}
