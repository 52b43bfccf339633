#include "settings/profile_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// A profile file as lines, with what writing it back needs to keep it as it was.
struct ProfileText {
    QStringList lines;
    QString lineBreak;
    bool byteOrderMark = false;
};

// Where a key is, or would go, in a file's lines.
struct KeyLocation {
    qsizetype sectionLine = -1;    // the "[section]" line, -1 when the section is missing
    qsizetype keyLine = -1;        // the "key=value" line, -1 when the key is missing
    qsizetype insertionLine = -1;  // where a missing key goes: after the section's last non-empty line
    qsizetype valueStart = -1;     // index in the key's line just after its "="
};

bool isBlank(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t');
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

std::optional<QStringView> sectionNameOf(QStringView line)
{
    line = trimBlanks(line);
    if (!line.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimBlanks(line.sliced(1, close - 1));
}

// Comment lines (";") and lines without "=" hold no key.
std::optional<QStringView> keyOf(QStringView line, qsizetype& equalsSign)
{
    equalsSign = line.indexOf(QLatin1Char('='));
    if (equalsSign < 0 || trimBlanks(line).startsWith(QLatin1Char(';')))
        return std::nullopt;
    return trimBlanks(line.first(equalsSign));
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

KeyLocation locateKey(const QStringList& lines, const QString& section, const QString& key)
{
    KeyLocation location;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionNameOf(lines[i])) {
            if (location.sectionLine >= 0)
                break;  // the end of the first matching section
            if (sameName(*name, section)) {
                location.sectionLine = i;
                location.insertionLine = i + 1;
            }
            continue;
        }
        if (location.sectionLine < 0)
            continue;
        if (!trimBlanks(lines[i]).isEmpty())
            location.insertionLine = i + 1;
        qsizetype equalsSign = -1;
        const auto lineKey = keyOf(lines[i], equalsSign);
        if (lineKey && sameName(*lineKey, key)) {
            location.keyLine = i;
            location.valueStart = equalsSign + 1;
            break;
        }
    }
    return location;
}

QString nativeLineBreak()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

// A missing file gives no lines; an unreadable one, or something that is not a file, gives nothing.
std::optional<ProfileText> loadProfile(const QString& fileName)
{
    ProfileText profile;
    profile.lineBreak = nativeLineBreak();
    QFile file(fileName);
    if (!file.exists())
        return profile;
    if (!profileFileReadable(fileName) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith(kByteOrderMark)) {
        profile.byteOrderMark = true;
        bytes.remove(0, kByteOrderMark.size());
    }
    QString content = QString::fromUtf8(bytes);
    const qsizetype firstBreak = content.indexOf(QLatin1Char('\n'));
    if (firstBreak >= 0)
        profile.lineBreak = firstBreak > 0 && content[firstBreak - 1] == QLatin1Char('\r') ? QStringLiteral("\r\n")
                                                                                           : QStringLiteral("\n");
    if (content.isEmpty())
        return profile;
    if (content.endsWith(QLatin1Char('\n')))
        content.chop(1);
    profile.lines = content.split(QLatin1Char('\n'));
    for (QString& line : profile.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return profile;
}

bool storeProfile(const ProfileText& profile, const QString& fileName)
{
    QString content;
    for (const QString& line : profile.lines)
        content += line + profile.lineBreak;
    const QByteArray bytes = (profile.byteOrderMark ? kByteOrderMark : QByteArray()) + content.toUtf8();

    // Written whole or not at all; a file in a folder we may not create files in is overwritten
    // in place.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString singleLine(QString value)
{
    while (value.endsWith(QLatin1Char('\r')) || value.endsWith(QLatin1Char('\n')))
        value.chop(1);
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

}  // namespace

bool profileFileReadable(const QString& file)
{
    const QFileInfo info(file);
    return info.isFile() && info.isReadable();
}

QString readProfileString(const QString& section, const QString& key, const QString& file)
{
    const std::optional<ProfileText> profile = loadProfile(file);
    if (!profile)
        return {};
    const KeyLocation location = locateKey(profile->lines, section, key);
    if (location.keyLine < 0)
        return {};
    const QString& line = profile->lines[location.keyLine];
    return trimBlanks(QStringView(line).sliced(location.valueStart)).toString();
}

bool writeProfileString(const QString& section, const QString& key, const QString& value, const QString& file)
{
    std::optional<ProfileText> profile = loadProfile(file);
    if (!profile)
        return false;
    QStringList& lines = profile->lines;
    const QString newLine = key + QLatin1Char('=') + singleLine(value);
    const KeyLocation location = locateKey(lines, section, key);
    if (location.keyLine >= 0) {
        QString& line = lines[location.keyLine];
        line = line.left(location.valueStart) + singleLine(value);
    } else if (location.sectionLine >= 0) {
        lines.insert(location.insertionLine, newLine);
    } else {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(newLine);
    }
    return storeProfile(*profile, file);
}
