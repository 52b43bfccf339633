/*
 * Switches the application's override cursor between the wait cursor and normal.
 */
#include "windows/hour_glass.h"

#include <QApplication>
#include <QCursor>

cHourGlass::cHourGlass()
{
    showWaitCursor(true);
}

cHourGlass::~cHourGlass()
{
    showWaitCursor(false);
}

void cHourGlass::showWaitCursor(bool busy)
{
    // Turning off pops every stacked override, so nested guards are not counted.
    if (!busy) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}
