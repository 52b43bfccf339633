#pragma once

#include <QString>

// A small profile (INI) file layer: "[section]" lines start sections, "key=value" lines hold the
// values. Section names and keys are matched without regard to case; the first match counts.
// Files are UTF-8 text; lines end in LF or CR LF.

// True when `file` is a regular file that can be opened for reading. Nothing else at a profile's
// path (a folder, a device, a pipe) is ever opened: reading one could block or never end.
bool profileFileReadable(const QString& file);

// The value of `key` in `section` of `file` with surrounding blanks and tabs removed; "" when the
// file, the section or the key is missing, or the file cannot be read.
QString readProfileString(const QString& section, const QString& key, const QString& file);

// Sets `key` in `section` of `file` to `value`. An existing value is replaced in place and every
// other line is kept as it was; a missing file, section or key is created. Line breaks at the end
// of `value` are dropped and those inside it become blanks, so a value stays on its one line.
// Returns false when the file cannot be read or written, or is not a regular file.
bool writeProfileString(const QString& section, const QString& key, const QString& value, const QString& file);
