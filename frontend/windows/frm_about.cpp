/*
 * Builds the About dialog: the window icon beside the title, version and thanks texts, an etched
 * rule, then the disclaimer beside an OK button and a System Info button. The constructor lays the
 * labels out with placeholder text, fillTexts replaces it with the program's title and version,
 * and only then is the size fixed, so the height comes from the final wrapped text. System Info
 * opens a modal system-information dialog on top of this one.
 */
#include "windows/frm_about.h"

#include "util/program_identity.h"
#include "windows/frm_system_info.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const contactAddress = "bugs@fleckfix.example.org";

// Returns a one-pixel-high strip of the given colour; autoFillBackground is what makes the frame
// paint its palette's Window colour, without it the strip would stay the parent's background.
QFrame *separatorLine(const char *name, const QColor &colour, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

}  // namespace

// The title bar keeps only its title and a close button; the fixed-size hint goes with the
// setFixedSize at the end of the constructor.
frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("frmAbout");
    // The dialog frees itself when closed, so a pointer kept to it dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *Picture1 = new QLabel(this);
    Picture1->setObjectName("Picture1");
    Picture1->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    Picture1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    lblTitle = new QLabel("Application Title", this);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(13.5);
    lblTitle->setFont(titleFont);

    lblVersion = new QLabel("Version", this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignCenter);
    lblThanks = new QLabel("Thanks to...", this);
    lblThanks->setObjectName("lblThanks");
    lblThanks->setWordWrap(true);
    lblThanks->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDisclaimer = new QLabel("Warning: ...", this);
    lblDisclaimer->setObjectName("lblDisclaimer");
    lblDisclaimer->setWordWrap(true);

    auto *cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    // Enter presses OK; System Info is kept from becoming the default even while it has the focus.
    cmdOK->setDefault(true);
    auto *cmdSysInfo = new QPushButton("&System Info...", this);
    cmdSysInfo->setObjectName("cmdSysInfo");
    cmdSysInfo->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    auto *texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addSpacing(8);
    texts->addWidget(lblThanks);
    auto *top = new QHBoxLayout;
    top->addWidget(Picture1);
    // Stretch 1 gives the text column all width beyond the icon.
    top->addLayout(texts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblDisclaimer, 1);
    auto *buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(cmdOK);
    buttonColumn->addWidget(cmdSysInfo);
    buttonColumn->addStretch();
    buttons->addLayout(buttonColumn);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    // A grey line over a white one: an etched separator.
    auto *etched = new QVBoxLayout;
    etched->setSpacing(0);
    etched->addWidget(separatorLine("Line1(1)", Qt::gray, this));
    etched->addWidget(separatorLine("Line1(0)", Qt::white, this));
    layout->addLayout(etched);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Real texts go in before the size hint is read, so the placeholders never decide the height:
    // width is fixed at 440 and the wrapped thanks text sets how tall the dialog is.
    fillTexts();
    setFixedSize(440, sizeHint().height());
}

void frmAbout::fillTexts()
{
    const QString title = programTitle();
    const QVersionNumber version = programVersion();
    setWindowTitle("About " + title);
    // Three parts are always shown; a version of 2.1 reads "2.1.0", as a missing part counts as 0.
    lblVersion->setText(title + " Version " + QString::number(version.majorVersion()) + "." +
                        QString::number(version.minorVersion()) + "." + QString::number(version.microVersion()));
    lblTitle->setText(title);
    lblThanks->setText(title +
                       " is a graphical \"front-end\" for Fleckfix.  Fleckfix is a "
                       "command-line tool that removes hot and stuck pixels from digital images.  "
                       "Fleckfix uses source code based on version 6b of the Independent JPEG "
                       "Group's software to load and save JPEG files.\n\n"
                       "Please send comments, suggestions or bug reports to: " +
                       QString::fromLatin1(contactAddress));
    lblDisclaimer->setText("Disclaimer: " + title +
                           " is provided as is, with no warranty "
                           "(express or implied) of any kind.  Use at your own risk.");
}

void frmAbout::cmdSysInfo_Click()
{
    // A stack dialog run with exec: this blocks until it closes and is destroyed on return.
    frmSystemInfo systemInfo(this);
    systemInfo.exec();
}
