/*
 * Checks how cFleckfixSettings turns its settings into the engine's command: the option string and
 * its argument list, the output name built from a mask, the option text placed in file names, the
 * verbosity read from the custom arguments, and the argument list and display line of a repair
 * run. Each test builds a new cFleckfixSettings on a temporary folder, applies the row's change or
 * inputs and compares the results with expected text. Paths pass through native(), so the expected
 * values use the platform's separators.
 */
#include "settings/fleckfix_settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Change = std::function<void(cFleckfixSettings&)>;

// The option string of a fresh settings object. It begins with a blank, and its final -v7 comes
// from the default custom arguments: the row that empties them ends in a blank instead.
const QString kDefaultOptions = " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -g1 -g0 -v7";

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace

// Lets a std::function travel through a QTest data column, so that each row carries its own change
// to the settings.
Q_DECLARE_METATYPE(Change)

class EngineCommandLineTest : public QObject {
    Q_OBJECT

private:
    // Created once for the test object. Each settings object gets its path plus '/' as its
    // application folder, which the repair command line starts with.
    QTemporaryDir m_folder;

    QString appFolder() const { return native(m_folder.path() + '/'); }

private slots:
    // The UI format maps to -o as the format minus one, floored at zero: 1 gives -o0 with -q, 2
    // gives -o1, 3 gives -o2 with no quality, 7 gives -o6, and -3 gives -o0. Each detection
    // algorithm other than -1 adds its own -g.
    void optionStringFollowsTheSettings_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("options");
        QTest::newRow("defaults") << Change([](cFleckfixSettings&) {}) << kDefaultOptions;
        // With dark-frame subtraction on, the string shrinks to the opacity as -u, the
        // interpolation, the format, the time-stamp flag and the custom arguments.
        QTest::newRow("dark-frame subtraction sends no thresholds, radii, passes or detection")
            << Change([](cFleckfixSettings& s) {
                   s.setUseDarkFrameImage("1");
                   s.setInterpolationAlgorithm(5);
                   s.setDarkFrameOpacity(100);
               })
            << " -u100 -a5 -o0 -e -v7";
        QTest::newRow("JPEG at a quality sends it before the custom arguments") << Change([](cFleckfixSettings& s) {
            s.setOutputFormat(1);
            s.setQuality(85);
        }) << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -g1 -g0 -q85 -v7";
        QTest::newRow("Windows BMP") << Change([](cFleckfixSettings& s) { s.setOutputFormat(2); })
                                     << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o1 -e -g1 -g0 -v7";
        QTest::newRow("block-exact JPEG is the engine's format 2 and sends no quality")
            << Change([](cFleckfixSettings& s) {
                   s.setOutputFormat(3);
                   s.setQuality(85);
               })
            << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o2 -e -g1 -g0 -v7";
        QTest::newRow("isolated pixel detection alone") << Change([](cFleckfixSettings& s) {
            s.setDetectionAlgorithm1(3);
            s.setDetectionAlgorithm2(-1);
        }) << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -g3 -v7";
        QTest::newRow("unknown format sends format minus one")
            << Change([](cFleckfixSettings& s) { s.setOutputFormat(7); })
            << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o6 -e -g1 -g0 -v7";
        QTest::newRow("negative format sends zero")
            << Change([](cFleckfixSettings& s) { s.setOutputFormat(-3); }) << kDefaultOptions;
        QTest::newRow("second detection none") << Change([](cFleckfixSettings& s) { s.setDetectionAlgorithm2(-1); })
                                               << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -g1 -v7";
        QTest::newRow("both detections none") << Change([](cFleckfixSettings& s) {
            s.setDetectionAlgorithm1(-1);
            s.setDetectionAlgorithm2(-1);
        }) << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -v7";
        QTest::newRow("pixel map mode sends no detection")
            << Change([](cFleckfixSettings& s) { s.setUsePixelMapFile("1"); })
            << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -v7";
        // Turning the time stamp off drops -e and inversion adds -i in its place. A negative
        // threshold is written as given, giving -t-5.
        QTest::newRow("inverted colours, no time stamp, negative values") << Change([](cFleckfixSettings& s) {
            s.setInvertColorChannels(1);
            s.setTransferTimeStamp(0);
            s.setHotThreshold(-5);
        }) << " -t-5 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -i -g1 -g0 -v7";
        QTest::newRow("empty custom arguments leave a blank at the end")
            << Change([](cFleckfixSettings& s) { s.setCustomArgs(""); })
            << " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -g1 -g0 ";
    }
    void optionStringFollowsTheSettings()
    {
        QFETCH(Change, change);
        QFETCH(QString, options);
        cFleckfixSettings settings(appFolder());
        change(settings);
        QCOMPARE(settings.getOptionString(), options);
    }

    // In these rows %o becomes the input's name without its last extension (empty when there is no
    // input), and %e becomes bmp for format 2 and jpg otherwise. %x becomes the option text. Only
    // the first %o and %e are replaced, and capital letters are not placeholders.
    void outputFileFollowsTheMask_data()
    {
        QTest::addColumn<QString>("inputFile");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<qint16>("outputFormat");
        QTest::addColumn<QString>("outputFile");
        const QString options = "_t3_s20_x40_d2_f3_h2_p1_a3_o0_e_g1_g0_v7";
        QTest::newRow("default mask") << native("/Photos/IMG_0042.JPG") << "%oFixed%x.%e" << qint16(0)
                                      << "IMG_0042Fixed" + options + ".jpg";
        QTest::newRow("input without extension")
            << native("/raw/frame") << "%oFixed%x.%e" << qint16(0) << "frameFixed" + options + ".jpg";
        QTest::newRow("no input") << ""
                                  << "%oFixed%x.%e" << qint16(0) << "Fixed" + options + ".jpg";
        QTest::newRow("only the last extension is dropped")
            << native("/a/b.c.jpeg") << "%o.%e" << qint16(0) << "b.c.jpg";
        QTest::newRow("BMP extension") << native("/Photos/a.jpg") << "%o.%e" << qint16(2) << "a.bmp";
        QTest::newRow("block-exact JPEG extension") << native("/Photos/a.jpg") << "%o.%e" << qint16(3) << "a.jpg";
        QTest::newRow("same name as the input") << native("/Photos/a.jpg") << "%o.%e" << qint16(0) << "a.jpg";
        QTest::newRow("second placeholders stay") << native("/Photos/a.jpg") << "%o%o_%e%e" << qint16(0) << "a%o_jpg%e";
        QTest::newRow("placeholders are case-sensitive") << native("/Photos/a.jpg") << "%O.%E" << qint16(0) << "%O.%E";
        QTest::newRow("no placeholders") << native("/Photos/a.jpg") << "out.jpg" << qint16(0) << "out.jpg";
    }
    void outputFileFollowsTheMask()
    {
        QFETCH(QString, inputFile);
        QFETCH(QString, mask);
        QFETCH(qint16, outputFormat);
        QFETCH(QString, outputFile);
        cFleckfixSettings settings(appFolder());
        settings.setInputFile(inputFile);
        settings.setOutputfileMask(mask);
        settings.setOutputFormat(outputFormat);
        QCOMPARE(settings.outputFile(), outputFile);
        // The extension is checked on its own too: only format 2 gives bmp, and format 3, like 0,
        // gives jpg.
        QCOMPARE(settings.fileExtensionForOutputFormat(), outputFormat == 2 ? QString("bmp") : QString("jpg"));
    }

    // The option text for a name drops blanks and turns dashes, slashes, quotes and control
    // characters into underscores. For example, "-v7 /../../etc/x" becomes "_v7_.._.._etc_x": the
    // dots stay, but with no slash left the name cannot reach another folder. On Windows, colon,
    // backslash and < > | ? * become underscores as well.
    void optionsInTheFileNameCannotLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("customArgs");
        QTest::addColumn<QString>("optionsInName");
        const QString fixed = "_t3_s20_x40_d2_f3_h2_p1_a3_o0_e_g1_g0";
        QTest::newRow("folder change") << "-v7 /../../etc/x" << fixed + "_v7_.._.._etc_x";
        QTest::newRow("quotes") << "-x\"a b\" -y'c'" << fixed + "_x_ab__y_c_";
        QTest::newRow("control characters") << QString("-v7\t-z\x01") << fixed + "_v7__z_";
#ifdef Q_OS_WIN
        QTest::newRow("characters Windows refuses") << "-v7 C:\\x<>|?*" << fixed + "_v7C__x_____";
#else
        QTest::newRow("backslash is an ordinary character") << "-v7 a\\b" << fixed + "_v7a\\b";
#endif
    }
    void optionsInTheFileNameCannotLeaveTheFolder()
    {
        QFETCH(QString, customArgs);
        QFETCH(QString, optionsInName);
        cFleckfixSettings settings(appFolder());
        settings.setCustomArgs(customArgs);
        QCOMPARE(settings.getOptionStringForFilename(), optionsInName);
        settings.setInputFile(native("/Photos/a.jpg"));
        // The same text lands after "aFixed" in the output name, since the default mask puts %x
        // there.
        QCOMPARE(settings.outputFile(), "aFixed" + optionsInName + ".jpg");
    }

    // Verbosity is read from the first "-v" followed directly by digits that fit in qint16. A
    // capital V, a letter, a blank or nothing after it, or 99999 (beyond 32767) all fall back to
    // 3, and of "-v1 -v16" only the first counts.
    void verbosityIsTheNumberAfterDashV_data()
    {
        QTest::addColumn<QString>("customArgs");
        QTest::addColumn<qint16>("verbosity");
        QTest::newRow("alone") << "-v7" << qint16(7);
        QTest::newRow("between others") << "-e -v15 -x" << qint16(15);
        QTest::newRow("empty") << "" << qint16(3);
        QTest::newRow("capital V") << "-V7" << qint16(3);
        QTest::newRow("not a number") << "-version" << qint16(3);
        QTest::newRow("nothing after it") << "-e -v" << qint16(3);
        QTest::newRow("blank after it") << "-v 7" << qint16(3);
        QTest::newRow("beyond 16 bits") << "-v99999" << qint16(3);
        QTest::newRow("first one counts") << "-v1 -v16" << qint16(1);
    }
    void verbosityIsTheNumberAfterDashV()
    {
        QFETCH(QString, customArgs);
        QFETCH(qint16, verbosity);
        cFleckfixSettings settings(appFolder());
        settings.setCustomArgs(customArgs);
        QCOMPARE(settings.verbosity(), verbosity);
    }

    // The custom arguments are split on blanks, but a double-quoted group stays one argument with
    // its quotes removed, so "\"-x 5\"" becomes "-x 5".
    void optionArgumentsKeepQuotedCustomArgumentsWhole()
    {
        cFleckfixSettings settings(appFolder());
        settings.setCustomArgs("-v7 \"-x 5\" -c1");
        QCOMPARE(settings.getOptionArguments(), QStringList({"-t3", "-s20", "-x40", "-d2", "-f3", "-h2", "-p1", "-a3",
                                                             "-o0", "-e", "-g1", "-g0", "-v7", "-x 5", "-c1"}));
    }

    // The argument list is the input, the output, the option arguments and, for a map or a dark
    // frame, one more argument: -r or -k joined to the bare path. The display line instead wraps
    // each path in double quotes and leaves quotes inside names as they are.
    void repairRunNamesItsFilesAsWholeArguments_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<QString>("commandLineTail");
        const QString map = native("/maps/my map.txt");
        const QString dark = native("/darks/dark \"1\".jpg");
        QTest::newRow("automatic") << "auto" << QStringList{"-g1", "-g0", "-v7"} << " -g1 -g0 -v7";
        QTest::newRow("pixel map") << "map" << QStringList{"-v7", "-r" + map} << " -v7 -r\"" + map + "\"";
        QTest::newRow("dark frame") << "dark" << QStringList{"-v7", "-k" + dark} << " -v7 -k\"" + dark + "\"";
    }
    void repairRunNamesItsFilesAsWholeArguments()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, tail);
        QFETCH(QString, commandLineTail);
        cFleckfixSettings settings(appFolder());
        const QString input = native("/Photos/it's a \"test\".jpg");
        const QString output = native("/Photos/out put.jpg");
        settings.setInputFile(input);
        settings.setPixelMapFile(native("/maps/my map.txt"));
        settings.setDarkFrameImage(native("/darks/dark \"1\".jpg"));
        settings.setUsePixelMapFile(mode == "map" ? "1" : "0");
        settings.setUseDarkFrameImage(mode == "dark" ? "1" : "0");

        const QStringList arguments = settings.repairArguments(output);
        QCOMPARE(arguments.mid(0, 2), QStringList({input, output}));
        QCOMPARE(arguments.mid(arguments.size() - tail.size()), tail);
        // Compares the slice after the two file names with the option arguments. The slice leaves
        // out the final -r or -k argument in map and dark modes: for example, with 15 arguments in
        // map mode it takes the 12 from index 2.
        QCOMPARE(arguments.mid(2, arguments.size() - 2 - (mode == "auto" ? 0 : 1)), settings.getOptionArguments());

        const QString commandLine = settings.repairCommandLine(output);
        // The display line starts with the engine's name in the application folder and quotes each
        // file name whole, so blanks and quotes inside a name stay within one quoted word.
        QVERIFY(commandLine.startsWith(appFolder() + "fleckfix"));
        QVERIFY(commandLine.contains(" \"" + input + "\" \"" + output + "\" -t3 "));
        QVERIFY2(commandLine.endsWith(commandLineTail), qPrintable(commandLine));
    }
};

QTEST_GUILESS_MAIN(EngineCommandLineTest)
#include "engine_command_line_test.moc"
