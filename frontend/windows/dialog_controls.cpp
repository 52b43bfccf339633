/*
 * Builds named controls for the dialogs; each call creates a new object and keeps nothing.
 */
#include "windows/dialog_controls.h"

#include <QPushButton>

QString indexedName(const char *name, int index)
{
    return QString("%1(%2)").arg(name).arg(index);
}

QPushButton *newButton(const QString &caption, const QString &name, const QString &tooltip, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    // Without this, a focused button in a dialog would become the default and Enter would press
    // it.
    button->setAutoDefault(false);
    return button;
}
