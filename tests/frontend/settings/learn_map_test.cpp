/*
 * Checks useLearnedMap, whatever detection mode the settings start in. It turns on the pixel map
 * with the given path, switches the dark frame off and keeps its path. It also replaces an
 * interpolation algorithm that depends on a mode no longer active. Each case then checks that
 * repairArguments for the changed settings points the engine at the map and passes neither -g nor
 * -k.
 */
#include "settings/fleckfix_settings.h"
#include "settings/learn_map.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class LearnMapTest : public QObject {
    Q_OBJECT

private slots:
    void usingTheMapSwitchesToPixelMapMode_data()
    {
        QTest::addColumn<QString>("usePixelMap");
        QTest::addColumn<QString>("useDarkFrame");
        QTest::addColumn<qint16>("interpolation");
        QTest::addColumn<qint16>("interpolationAfter");
        // Each row gives a starting mode, an interpolation and the interpolation expected
        // afterwards: 3 and 5 become 0, while 4 and 2 are kept.
        QTest::newRow("from automatic detection, Neighbor Median gives way") << "0"
                                                                             << "0" << qint16(3) << qint16(0);
        QTest::newRow("from a dark frame, keeping Border 4 Point") << "0"
                                                                   << "1" << qint16(4) << qint16(4);
        QTest::newRow("Dark Frame Subtraction needs a dark frame") << "0"
                                                                   << "1" << qint16(5) << qint16(0);
        QTest::newRow("from another map, keeping Border Average") << "1"
                                                                  << "0" << qint16(2) << qint16(2);
    }
    void usingTheMapSwitchesToPixelMapMode()
    {
        QFETCH(QString, usePixelMap);
        QFETCH(QString, useDarkFrame);
        QFETCH(qint16, interpolation);
        QFETCH(qint16, interpolationAfter);

        QTemporaryDir folder;
        cFleckfixSettings settings(QDir::toNativeSeparators(folder.path() + '/'));
        settings.setUsePixelMapFile(usePixelMap);
        settings.setUseDarkFrameImage(useDarkFrame);
        settings.setInterpolationAlgorithm(interpolation);
        // Saved to show that the dark frame path survives even though its use is switched off.
        const QString darkFrame = settings.darkFrameImage();

        useLearnedMap(settings, "/maps/learned.txt");

        QCOMPARE(settings.pixelMapFile(), QString("/maps/learned.txt"));
        QCOMPARE(settings.usePixelMapFile(), QString("1"));
        QCOMPARE(settings.useDarkFrameImage(), QString("0"));
        QCOMPARE(settings.interpolationAlgorithm(), interpolationAfter);
        QCOMPARE(settings.darkFrameImage(), darkFrame);
        // The repair then reads the map and detects nothing by itself.
        const QStringList arguments = settings.repairArguments("/out.jpg");
        // The map path is attached to -r as a single argument.
        QVERIFY(arguments.contains("-r/maps/learned.txt"));
        QVERIFY(!arguments.join(' ').contains("-g"));
        QVERIFY(!arguments.join(' ').contains("-k"));
    }
};

QTEST_MAIN(LearnMapTest)
#include "learn_map_test.moc"
