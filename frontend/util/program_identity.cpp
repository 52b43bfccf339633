/*
 * Supplies fixed names and the build version, and finds the help file by trying two candidate
 * paths in turn.
 */
#include "util/program_identity.h"

#include <QDir>
#include <QFileInfo>

QString programTitle()
{
    return QStringLiteral("fleckdesk");
}

QString engineFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("fleckfix.exe");
#else
    return QStringLiteral("fleckfix");
#endif
}

QVersionNumber programVersion()
{
    // FLECKDESK_VERSION must be defined by the build as a string, since QStringLiteral needs a
    // literal.
    return QVersionNumber::fromString(QStringLiteral(FLECKDESK_VERSION));
}

QString helpFileLocation(const QString& appFolder)
{
    const QString name = programTitle() + QStringLiteral(".html");
    const QString besideProgram = appFolder + name;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    const QString installed =
        QDir::cleanPath(appFolder + QStringLiteral(FLECKDESK_DATA_FROM_PROGRAM) + QLatin1Char('/') + name);
    if (QFileInfo::exists(installed))
        return QDir::toNativeSeparators(installed);
    // Callers always get a concrete path to name, even when no file is there.
    return besideProgram;
}
