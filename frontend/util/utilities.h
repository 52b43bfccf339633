#pragma once

#include <QString>
#include <QStringList>

// General string routines. None of them fails.

// `text` between two double-quote characters; quotes inside it are left as they are.
QString quoteText(const QString& text);

// `text` up to its first NUL character, or all of it when it holds none.
QString textBeforeNull(const QString& text);

// Splits `name` at its last ".": "a.b.jpg" gives "a.b" and "jpg", ".jpg" gives "" and "jpg",
// "name." gives "name" and "", "name" gives "name" and "".
void splitFileName(const QString& name, QString& base, QString& extension);

// The result of a multiple selection in a file-open dialog (a folder and file names, separated by
// NUL characters) as full paths; text without a NUL is one path and gives a list of one.
QStringList splitMultiSelection(const QString& selection);
