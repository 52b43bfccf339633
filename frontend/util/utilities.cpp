/*
 * Small string helpers with no state of their own, so they can be called in any order.
 * splitMultiSelection relies on addTrailingBackslash for the separator it puts between the folder
 * and each name.
 */
#include "util/utilities.h"

#include "util/useful_file_functions.h"

QString quoteText(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString textBeforeNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    // For "ab" + NUL + "cd", indexOf gives 2 and the result is "ab". Without a NUL, indexOf gives
    // -1 and the text comes back whole.
    return nul < 0 ? text : text.left(nul);
}

void splitFileName(const QString& name, QString& base, QString& extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        base = name;
        extension.clear();
        return;
    }
    base = name.left(dot);
    extension = name.mid(dot + 1);
}

QStringList splitMultiSelection(const QString& selection)
{
    // The first part is the folder: on Windows, "C:\pics" NUL "a.jpg" NUL "b.jpg" gives
    // "C:\pics\a.jpg" and "C:\pics\b.jpg".
    const QStringList parts = selection.split(QChar(0));
    if (parts.size() == 1)
        return parts;
    // The separator is added to the folder once, here, so each name can be appended without a
    // check of its own.
    const QString folder = addTrailingBackslash(parts.first());
    QStringList paths;
    for (qsizetype i = 1; i < parts.size(); ++i)
        paths.append(folder + parts[i]);
    return paths;
}
