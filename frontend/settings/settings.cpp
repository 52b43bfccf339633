#include "settings/settings.h"

#include "settings/profile_file.h"
#include "util/utilities.h"

namespace {

// The longest value taken from the file, as with the classic profile reader's 8192-character
// buffer: a damaged file's endless line stays out of paths and command lines.
constexpr qsizetype kLongestIniValue = 8191;

}  // namespace

QString readIniValue(const QString& section, const QString& key, const QString& file)
{
    const QString value = readProfileString(section, key, file).left(kLongestIniValue);
    return stripTrailingLineBreaks(textBeforeNull(value));
}

QString stripTrailingLineBreaks(const QString& text)
{
    qsizetype length = text.size();
    while (length > 0 && (text[length - 1] == QLatin1Char('\r') || text[length - 1] == QLatin1Char('\n')))
        --length;
    return text.left(length);
}

std::optional<qint16> int16FromText(const QString& text)
{
    bool ok = false;
    const short number = text.toShort(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}
