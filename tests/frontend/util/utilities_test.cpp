/*
 * Table-driven tests of small text helpers: quoting, cutting at the first NUL, splitting a file
 * name at its last dot, and turning a NUL-separated multi-selection into full paths. Paths are
 * written with "/" and converted by native, and withNulls builds the NUL-separated inputs.
 */
#include "util/utilities.h"

#include <QDir>
#include <QTest>

namespace {

// Paths in the tables are written with "/" and turned into this platform's form.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Joins the parts with NUL characters, the form that textBeforeNull and splitMultiSelection take
// as input.
QString withNulls(const QStringList& parts)
{
    return parts.join(QChar(0));
}

}  // namespace

class UtilitiesTest : public QObject {
    Q_OBJECT

private slots:
    void quoteTextPutsQuotesAroundTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("path with blank") << native("/My Pictures/a.jpg") << "\"" + native("/My Pictures/a.jpg") + "\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
        // Inner quotes are not escaped; the text is only wrapped.
        QTest::newRow("inner quotes kept") << "say \"hi\""
                                           << "\"say \"hi\"\"";
    }
    void quoteTextPutsQuotesAroundTheWholeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(quoteText(text), quoted);
    }

    void textBeforeNullCutsAtTheFirstNul_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("nul inside") << withNulls({"abc", "more", "rest"}) << "abc";
        QTest::newRow("no nul") << "abc"
                                << "abc";
        // A NUL in first place yields an empty result even though text follows it.
        QTest::newRow("nul first") << withNulls({"", "abc"}) << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void textBeforeNullCutsAtTheFirstNul()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(textBeforeNull(text), result);
    }

    void splitFileNameSplitsAtTheLastDot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        // Only the last dot splits, so "a.b.jpg" gives base "a.b" and extension "jpg"; the dot
        // itself belongs to neither.
        QTest::newRow("two dots") << "a.b.jpg"
                                  << "a.b"
                                  << "jpg";
        QTest::newRow("dot first") << ".jpg"
                                   << ""
                                   << "jpg";
        QTest::newRow("dot last") << "name."
                                  << "name"
                                  << "";
        QTest::newRow("no dot") << "name"
                                << "name"
                                << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void splitFileNameSplitsAtTheLastDot()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        // Both outputs start as "stale" to show that splitFileName overwrites each one, including
        // with an empty result.
        QString actualBase = "stale";
        QString actualExtension = "stale";
        splitFileName(name, actualBase, actualExtension);
        QCOMPARE(actualBase, base);
        QCOMPARE(actualExtension, extension);
    }

    void splitMultiSelectionGivesFullPaths_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QStringList>("paths");
        // The first part is the folder, and each later part is a name joined to it with one
        // separator.
        QTest::newRow("folder and two files") << withNulls({native("/Pics"), "a.jpg", "b.jpg"})
                                              << QStringList{native("/Pics/a.jpg"), native("/Pics/b.jpg")};
        // The root folder "/" is not doubled: "/" plus "a.jpg" gives "/a.jpg".
        QTest::newRow("root folder") << withNulls({native("/"), "a.jpg"}) << QStringList{native("/a.jpg")};
        QTest::newRow("folder with separator")
            << withNulls({native("/Pics/"), "a.jpg"}) << QStringList{native("/Pics/a.jpg")};
        // Without a NUL the whole text is taken as one complete path.
        QTest::newRow("single path") << native("/Pics/a.jpg") << QStringList{native("/Pics/a.jpg")};
        QTest::newRow("names keep blanks")
            << withNulls({native("/My Pics"), "a b.jpg"}) << QStringList{native("/My Pics/a b.jpg")};
    }
    void splitMultiSelectionGivesFullPaths()
    {
        QFETCH(QString, selection);
        QFETCH(QStringList, paths);
        QCOMPARE(splitMultiSelection(selection), paths);
    }
};

QTEST_GUILESS_MAIN(UtilitiesTest)
#include "utilities_test.moc"
