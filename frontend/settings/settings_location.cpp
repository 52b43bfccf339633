/*
 * Chooses the settings folder by testing whether files can really be created in the program's
 * folder, falling back to the user's configuration folder.
 */
#include "settings/settings_location.h"

#include "util/useful_file_functions.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

bool canCreateFilesIn(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // The XXXXXX part is made unique, and QTemporaryFile removes the probe when it goes out of
    // scope, so the test leaves nothing behind.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".fleckdesk-write-test-XXXXXX")));
    return probe.open();
}

QString settingsFolderFor(const QString& appFolder, const std::function<bool(const QString&)>& canWrite)
{
    if (canWrite(appFolder))
        return appFolder;
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // A folder that cannot be made shows later, when the settings cannot be saved.
    QDir().mkpath(configFolder);
    // A trailing separator lets callers append a file name directly.
    return addTrailingBackslash(QDir::toNativeSeparators(configFolder));
}
