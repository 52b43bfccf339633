#pragma once

#include <QString>

#include <functional>

// Where fleckdesk keeps its INI file and, by default, its pixel map and dark frame.

// True when the program can create a file in `folder`: decided by trying, because permissions
// alone do not tell (an administrator writes anywhere, a read-only file system refuses everyone).
bool canCreateFilesIn(const QString& folder);

// The settings folder, with a trailing separator, for a program in `appFolder` (which ends in a
// separator): appFolder itself when `canWrite` says the program can write there (a build folder
// or a per-user installation); otherwise, as in a system prefix, the user's configuration folder
// (QStandardPaths::AppConfigLocation), created when it is missing.
QString settingsFolderFor(const QString& appFolder,
                          const std::function<bool(const QString&)>& canWrite = canCreateFilesIn);
