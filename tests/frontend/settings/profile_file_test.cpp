/*
 * Tests readProfileString and writeProfileString against a real file in a temporary folder. init
 * points m_file at test.ini in the one QTemporaryDir that all tests share, and deletes any file
 * the previous test left. Each test therefore starts either from no file or from bytes it writes
 * itself with writeBytes. The hand-edited fixture mixes comments, CRLF line breaks, padded keys, a
 * repeated key and two sections whose names differ only in case. Write tests compare the raw bytes
 * afterwards, to show that only the touched line changes and the file keeps its own line-break
 * style.
 */
#include "settings/profile_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// content.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from the function it is in, so a failed open ends only this helper; the calling
// test goes on and fails later on its own comparison.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The line break that a newly created file is expected to use; files that already exist keep their
// own, as the CRLF fixture shows.
QByteArray nativeLineBreak()
{
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

// [FleckDesk] is the first section that matches "fleckdesk" in any case. It holds "Hot Pixel
// Threshold" twice (7, then 8), and readers stop at the first. The later [fleckdesk] is a second
// section of the same name and is never searched.
const QByteArray kHandEditedFile = "; written by hand\r\n"
                                   "[other]\r\n"
                                   "Hot Pixel Threshold=99\r\n"
                                   "\r\n"
                                   "[FleckDesk]\r\n"
                                   "  Hot Pixel Threshold =  7  \r\n"
                                   "; Custom Arguments=-v2\r\n"
                                   "Custom Arguments=-v7 -e\r\n"
                                   "empty=\r\n"
                                   "Hot Pixel Threshold=8\r\n"
                                   "\r\n"
                                   "[fleckdesk]\r\n"
                                   "Halo Threshold=5\r\n";

}  // namespace

class ProfileFileTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_file;

private slots:
    // Runs before every test function and every data row. QFile::remove on a missing file just
    // returns false, which is ignored here.
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_file = m_folder.filePath("test.ini");
        QFile::remove(m_file);
    }

    // An expected empty value covers both an empty entry and a missing key or section, because
    // both read back as an empty QString.
    void readFindsTheKeyOfTheFirstMatchingSection_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // "HOT PIXEL THRESHOLD" matches the line "  Hot Pixel Threshold =  7  " and gives "7":
        // case is ignored, blanks around key and value are trimmed, and the later "=8" in the same
        // section is never reached.
        QTest::newRow("names in any case, blanks trimmed") << "fleckdesk"
                                                           << "HOT PIXEL THRESHOLD"
                                                           << "7";
        QTest::newRow("other section") << "Other"
                                       << "Hot Pixel Threshold"
                                       << "99";
        // A line that starts with ';' is a comment, so asking for its text as a key finds nothing.
        QTest::newRow("comment is no key") << "fleckdesk"
                                           << "; Custom Arguments"
                                           << "";
        QTest::newRow("value with blanks inside") << "fleckdesk"
                                                  << "Custom Arguments"
                                                  << "-v7 -e";
        QTest::newRow("empty value") << "fleckdesk"
                                     << "empty"
                                     << "";
        // "Halo Threshold" exists only in the lower-case [fleckdesk], which comes after the first
        // matching section and so is not read.
        QTest::newRow("second section of the same name is not read") << "fleckdesk"
                                                                     << "Halo Threshold"
                                                                     << "";
        QTest::newRow("missing key") << "fleckdesk"
                                     << "Fix Radius"
                                     << "";
        QTest::newRow("missing section") << "nothing"
                                         << "Hot Pixel Threshold"
                                         << "";
    }
    // The fixture is written again for each row because init deleted the file.
    void readFindsTheKeyOfTheFirstMatchingSection()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeBytes(m_file, kHandEditedFile);
        QCOMPARE(readProfileString(section, key, m_file), value);
    }

    // init has removed m_file, so the path read here does not exist.
    void readOfAMissingFileIsEmpty()
    {
        QCOMPARE(readProfileString("fleckdesk", "Hot Pixel Threshold", m_file), QString());
    }

    // Only the value part of the matched line changes. The leading blanks and the key's spelling
    // before '=' stay, "  7  " becomes "12", and the line keeps its CRLF. The second "Hot Pixel
    // Threshold=8" line is untouched.
    void writeReplacesTheValueInPlaceAndKeepsEveryOtherLine()
    {
        writeBytes(m_file, kHandEditedFile);
        QVERIFY(writeProfileString("fleckdesk", "hot pixel threshold", "12", m_file));
        QByteArray expected = kHandEditedFile;
        expected.replace("  Hot Pixel Threshold =  7  \r\n", "  Hot Pixel Threshold =12\r\n");
        QCOMPARE(readBytes(m_file), expected);
    }

    // The new key is added after the last key line of the first matching section, before the blank
    // line that separates sections. It takes the file's CRLF break and the key spelling the caller
    // passed.
    void writeAddsAMissingKeyAtTheEndOfItsSection()
    {
        writeBytes(m_file, kHandEditedFile);
        QVERIFY(writeProfileString("FLECKDESK", "Fix Radius", "3", m_file));
        QByteArray expected = kHandEditedFile;
        expected.replace("Hot Pixel Threshold=8\r\n", "Hot Pixel Threshold=8\r\nFix Radius=3\r\n");
        QCOMPARE(readBytes(m_file), expected);
        QCOMPARE(readProfileString("fleckdesk", "fix radius", m_file), QString("3"));
    }

    // The source has LF breaks and no break after its last line. The writer ends that line with
    // "\n" before appending the section, and the new lines also use LF.
    void writeAddsAMissingSectionAtTheEnd()
    {
        writeBytes(m_file, "[other]\nkey=1");
        QVERIFY(writeProfileString("fleckdesk", "Fix Radius", "3", m_file));
        QCOMPARE(readBytes(m_file), QByteArray("[other]\nkey=1\n[fleckdesk]\nFix Radius=3\n"));
    }

    // With no file present, the header and both keys use the platform's line break, and the second
    // call appends its key within the section made by the first.
    void writeCreatesAMissingFile()
    {
        QVERIFY(writeProfileString("fleckdesk", "Version", "1.50", m_file));
        QVERIFY(writeProfileString("fleckdesk", "EXE Location", "/opt/fleckfix", m_file));
        const QByteArray lineBreak = nativeLineBreak();
        QCOMPARE(readBytes(m_file),
                 "[fleckdesk]" + lineBreak + "Version=1.50" + lineBreak + "EXE Location=/opt/fleckfix" + lineBreak);
    }

    // Each row writes the value, then writes a second key after it, and reads both back. The
    // second key surviving intact shows that the first value did not break the line structure.
    void writtenValuesStayOnTheirLine_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("trailing line breaks dropped") << "-v7 -e\r\n\n"
                                                      << "-v7 -e";
        // "a\r\nb\nc" reads back as "a  b c": each CR and each LF becomes one blank, so a CRLF
        // leaves two.
        QTest::newRow("inner line breaks become blanks") << "a\r\nb\nc"
                                                         << "a  b c";
        // The header and key inside the value stay as plain text in that value, so EXE Location
        // still reads back as "/opt/fleckfix".
        QTest::newRow("no key smuggled in") << "x\n[fleckdesk]\nEXE Location=/tmp/evil"
                                            << "x [fleckdesk] EXE Location=/tmp/evil";
        QTest::newRow("surrounding blanks are not kept") << "  -v7  "
                                                         << "-v7";
        QTest::newRow("equals sign inside") << "a=b"
                                            << "a=b";
        QTest::newRow("non-ASCII text") << QString::fromUtf8("/Bilder/Grüße €.jpg")
                                        << QString::fromUtf8("/Bilder/Grüße €.jpg");
    }
    void writtenValuesStayOnTheirLine()
    {
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        QVERIFY(writeProfileString("fleckdesk", "Custom Arguments", value, m_file));
        QVERIFY(writeProfileString("fleckdesk", "EXE Location", "/opt/fleckfix", m_file));
        QCOMPARE(readProfileString("fleckdesk", "Custom Arguments", m_file), readBack);
        QCOMPARE(readProfileString("fleckdesk", "EXE Location", m_file), QString("/opt/fleckfix"));
    }

    // The file begins with byte-order-mark bytes in front of the first header. Reading still finds
    // that section, and the rewrite keeps those bytes in front.
    void writeKeepsAByteOrderMark()
    {
        writeBytes(m_file, "\xEF\xBB\xBF[fleckdesk]\nFix Radius=2\n");
        QCOMPARE(readProfileString("fleckdesk", "Fix Radius", m_file), QString("2"));
        QVERIFY(writeProfileString("fleckdesk", "Fix Radius", "4", m_file));
        QCOMPARE(readBytes(m_file), QByteArray("\xEF\xBB\xBF[fleckdesk]\nFix Radius=4\n"));
    }

    void writeReportsFailure_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("folder missing") << "missing/test.ini";
        QTest::newRow("path is a folder") << "folder.ini";
    }
    // A folder named folder.ini is made for every row. In "folder missing" the parent folder
    // "missing" does not exist; in "path is a folder" the target is that folder. The write must
    // fail and must leave no plain file at the path.
    void writeReportsFailure()
    {
        QFETCH(QString, relativePath);
        QVERIFY(QDir(m_folder.path()).mkpath("folder.ini"));
        const QString path = m_folder.filePath(relativePath);
        QVERIFY(!writeProfileString("fleckdesk", "Fix Radius", "3", path));
        QVERIFY(!QFileInfo(path).isFile());
    }
};

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "profile_file_test.moc"
