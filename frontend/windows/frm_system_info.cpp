/*
 * Builds the System Information dialog: a read-only text box, filled once at construction with
 * systemReport(), above a Close button that rejects the dialog. The report is gathered from Qt's
 * run-time queries on each call, so it describes the machine the program is running on.
 */
#include "windows/frm_system_info.h"

#include "util/program_identity.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QVBoxLayout>

// CustomizeWindowHint drops the default title-bar buttons, so only the title and close button
// listed here appear.
frmSystemInfo::frmSystemInfo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmSystemInfo");
    setWindowTitle("System Information");
    resize(480, 260);

    auto *txtReport = new QPlainTextEdit(systemReport(), this);
    txtReport->setObjectName("txtReport");
    txtReport->setReadOnly(true);
    // Without wrapping, each report item stays on one line, and long ones such as the picture
    // formats scroll sideways.
    txtReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtReport);
    layout->addWidget(buttons);
}

QString frmSystemInfo::systemReport()
{
    QStringList imageFormats;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        imageFormats << QString::fromLatin1(format);

    // The Qt line shows the library loaded at run time beside the one the program was compiled
    // against, which can differ.
    const QStringList lines = {
        programTitle() + ": " + programVersion().toString(),
        "Qt: " + QString::fromLatin1(qVersion()) + " (built with " QT_VERSION_STR ")",
        "Operating system: " + QSysInfo::prettyProductName(),
        "Kernel: " + QSysInfo::kernelType() + " " + QSysInfo::kernelVersion(),
        "Processor: " + QSysInfo::currentCpuArchitecture(),
        "Display platform: " + QGuiApplication::platformName(),
        "Picture formats: " + imageFormats.join(' '),
    };
    return lines.join('\n');
}
