#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Path routines. Folder separators are the platform's: "/" on Linux and macOS, "\" and "/" on
// Windows. A drive prefix ("C:") exists only on Windows. None of them fails.

// The separator that these routines append: "\" on Windows, "/" elsewhere.
QChar pathSeparator();

bool isPathSeparator(QChar character);

// `path` ending in a separator; the empty path becomes the bare separator.
QString addTrailingBackslash(const QString& path);

// The part after the last separator; all of `path` when it has none, "" when it ends in one.
QString fileNameOfPath(const QString& path);

// The folder part of `path`, without a trailing separator: "/pics/a.jpg" gives "/pics". A path
// with no separator gives "" (on Windows "C:a.jpg" gives "C:", as does "C:\a.jpg"). A path whose
// only separator is its first character gives that separator, the root ("/a.jpg" gives "/"), so
// that an empty result always means "no folder"; callers that add a separator must not take "/"
// for an empty folder.
QString folderOfPath(const QString& path);

// True when a file or folder matches `path`. "*" and "?" in its last component are wildcards,
// so "/pics/*.jpg" exists when one such file does.
bool fileExists(const QString& path);

// The temporary files that the engine keeps while it writes `outputPath` (".NAME.fleckfix-XXXXXX"
// beside the file it finally replaces), which an engine ended before it could clean up leaves
// behind. Symbolic links are followed to that file, as the engine follows them (not on Windows);
// when "." + NAME + the suffix would be longer than a file name may be, the engine shortens NAME,
// and then a temporary file named after any beginning of it counts.
QStringList engineTemporaryFiles(const QString& outputPath);
