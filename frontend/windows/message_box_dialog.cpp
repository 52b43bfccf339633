/*
 * Shows cMessageBox's messages and questions as modal QMessageBox dialogs over whichever window is
 * active. Both entry points go through runBox, which maps the icon and returns the button that
 * closed the box.
 */
#include "windows/message_box_dialog.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon dialogIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Critical: return QMessageBox::Critical;
    // None, and any value outside the enum, falls through to no icon.
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton runBox(const QString &text, const QString &caption, MessageIcon icon,
                                   QMessageBox::StandardButtons buttons)
{
    QMessageBox box(dialogIcon(icon), caption, text, buttons, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void cDialogMessageBox::showMessage(const QString &text, const QString &caption, MessageIcon icon)
{
    runBox(text, caption, icon, QMessageBox::Ok);
}

bool cDialogMessageBox::askYesNo(const QString &text, const QString &caption, MessageIcon icon)
{
    // Any result other than Yes, including a box closed without a choice, gives false.
    return runBox(text, caption, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
