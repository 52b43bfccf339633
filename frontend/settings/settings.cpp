#include "settings/settings.h"

#include "settings/profile_file.h"
#include "util/utilities.h"

QString readIniValue(const QString& section, const QString& key, const QString& file)
{
    return stripTrailingLineBreaks(textBeforeNull(readProfileString(section, key, file)));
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
