#pragma once

#include <QString>

class QWidget;

// Asks for one file with an open-file dialog titled `title`. `filter` is in Qt's form
// ("JPG files (*.jpg)"); the dialog starts at `startName` (its folder, with the name selected)
// when one is given. With `mustExist` only an existing file can be chosen; without it any name
// can be, and nothing asks about overwriting. Returns the path in the platform's notation, or ""
// when the dialog is cancelled.
QString chooseFileToOpen(QWidget *parent, const QString &title, const QString &filter, const QString &startName,
                         bool mustExist);
