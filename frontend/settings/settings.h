#pragma once

#include <QString>

#include <optional>

// Reading values of the settings file.

// The value of `key` in `section` of the profile file `file`, at most its first 8191 characters,
// cut at a NUL character and without line breaks at its end; "" when the key or the file is
// missing or unreadable, or the value is empty.
QString readIniValue(const QString& section, const QString& key, const QString& file);

// `text` without the carriage returns and line feeds at its end.
QString stripTrailingLineBreaks(const QString& text);

// The number in `text` when it is a whole decimal number within 16 bits (blanks around it
// allowed); nothing otherwise, so that the caller keeps the value it has.
std::optional<qint16> int16FromText(const QString& text);
