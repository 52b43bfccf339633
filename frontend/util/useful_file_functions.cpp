/*
 * Path helpers that split paths at the last separator (either slash on Windows, only "/"
 * elsewhere) and search folders: fileExists also accepts a final name containing * or ?, and
 * engineTemporaryFiles lists the engine's leftover temporary files beside an output file.
 */
#include "util/useful_file_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

qsizetype lastSeparatorIndex(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isPathSeparator(path[i]))
            return i;
    }
    // -1 means no folder part; fileNameOfPath then takes the whole path (index -1 + 1 = 0).
    return -1;
}

bool hasDrivePrefix(const QString& path)
{
#ifdef Q_OS_WIN
    // A colon at index 1 marks a drive, e.g. "C:file.txt" has the folder "C:".
    return path.indexOf(QLatin1Char(':')) == 1;
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// Only "*" and "?" are wildcards, as in the system's own file search; "[" is an ordinary character.
QRegularExpression wildcardExpression(const QString& pattern)
{
    QString expression;
    for (const QChar character : pattern) {
        if (character == QLatin1Char('*'))
            expression += QLatin1String(".*");
        else if (character == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(character));
    }
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
#ifdef Q_OS_WIN
    options |= QRegularExpression::CaseInsensitiveOption;
#endif
    // Anchored at both ends so the whole name must match: "a?.bmp" matches "ab.bmp" but not
    // "xab.bmp".
    return QRegularExpression(QRegularExpression::anchoredPattern(expression), options);
}

}  // namespace

QChar pathSeparator()
{
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

bool isPathSeparator(QChar character)
{
#ifdef Q_OS_WIN
    return character == QLatin1Char('\\') || character == QLatin1Char('/');
#else
    return character == QLatin1Char('/');
#endif
}

QString addTrailingBackslash(const QString& path)
{
    if (!path.isEmpty() && isPathSeparator(path.back()))
        return path;
    return path + pathSeparator();
}

QString fileNameOfPath(const QString& path)
{
    return path.mid(lastSeparatorIndex(path) + 1);
}

QString folderOfPath(const QString& path)
{
    const qsizetype separator = lastSeparatorIndex(path);
    if (separator < 0)
        return hasDrivePrefix(path) ? path.left(2) : QString();
    // A separator at index 0 is the root, so "/file" gives "/" rather than "".
    if (separator == 0)
        return path.left(1);
    return path.left(separator);
}

bool fileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString name = fileNameOfPath(path);
    if (!hasWildcard(name))
        return QFileInfo::exists(path);

    const qsizetype separator = lastSeparatorIndex(path);
    // Keeping the trailing separator makes "/x*" search "/" rather than an empty folder.
    QString folder = separator < 0 ? QString() : path.left(separator + 1);
    if (folder.isEmpty() && hasDrivePrefix(path))
        folder = path.left(2);
    const QDir directory(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QRegularExpression matcher = wildcardExpression(name);
    const QStringList entries =
        directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (matcher.match(entry).hasMatch())
            return true;
    }
    return false;
}

QStringList engineTemporaryFiles(const QString& outputPath)
{
    QFileInfo target(outputPath);
#ifndef Q_OS_WIN
    // The system follows at most 40 links in a row.
    for (int links = 0; links < 40 && target.isSymLink(); ++links)
        target = QFileInfo(target.symLinkTarget());
#endif
    const QString name = target.fileName();
    const QString suffix = QStringLiteral(".fleckfix-");
    // The name limit of nearly every file system, in bytes; "XXXXXX" is the random part.
    constexpr qsizetype kNameLimit = 255;
    // The name might have had to be cut: "." + name + ".fleckfix-" + six random characters, e.g. 1
    // + 245 + 10 + 6 = 262 > 255, so a stem that is a prefix of the name also counts.
    const bool shortened = 1 + QFile::encodeName(name).size() + suffix.size() + 6 > kNameLimit;
    QStringList files;
    const QDir folder = target.absoluteDir();
    const QStringList entries = folder.entryList({QStringLiteral(".*") + suffix + QStringLiteral("*")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        // The stem lies between the leading dot and the last suffix, e.g.
        // ".photo.bmp.fleckfix-Ab12Cd" gives "photo.bmp".
        const QString stem = entry.mid(1, entry.lastIndexOf(suffix) - 1);
        // An empty stem would be a prefix of every name, so it is excluded from prefix matches.
        if (stem == name || (shortened && !stem.isEmpty() && name.startsWith(stem)))
            files << folder.filePath(entry);
    }
    return files;
}
