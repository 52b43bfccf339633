#include "windows/hour_glass.h"

#include <QApplication>
#include <QCursor>

cHourGlass::cHourGlass()
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

cHourGlass::~cHourGlass()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
