// The learn-map dialog: the engine's command line, the checks before a run, offering the learned
// map, and runs that fail or are stopped. The engine is the stand-in, which records its
// arguments.

#include "window_test_support.h"

#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "windows/frm_help.h"
#include "windows/frm_learn_map.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// This converts a path to the platform's separators, the form in which the dialog lists photos and
// map names.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The main window with the stand-in engine, three photographs (one with a blank in its name) and
// a map name.
struct LearnMapUnderTest {
    WindowUnderTest window;
    RecordingMessageBox messages;
    QPointer<frmLearnMap> dialog;
    QStringList photos;
    QString mapFile;
    QString argumentsLog;

    LearnMapUnderTest()
    {
        // Three small pictures are written, and "night 1.jpg" has a blank in its name to check
        // quoting.
        for (const char *name : {"night 1.jpg", "night2.jpg", "night3.jpg"})
            photos << native(writePicture(window.folder.path(), name, QSize(32, 24)));
        // The map name also contains a blank.
        mapFile = native(window.path("learned map.txt"));
        argumentsLog = window.path("arguments.log");
        // Every behaviour variable of the fake engine that another test may have left set is
        // cleared, so each fixture starts from the engine's plain behaviour.
        for (const char *name : {"FAKE_ENGINE_SLEEP_MS", "FAKE_ENGINE_EXIT", "FAKE_ENGINE_LOG", "FAKE_ENGINE_CRASH",
                                 "FAKE_ENGINE_PARTIAL_OUTPUT"})
            qunsetenv(name);
        // The fake engine writes its arguments to this file, one per line, so the file's existence
        // shows the engine ran and its lines show how the arguments arrived.
        qputenv("FAKE_ENGINE_ARGUMENTS_LOG", argumentsLog.toLocal8Bit());
        settings().setFleckfixLocation(FAKE_ENGINE);
    }
    // The variable is removed again so tests outside this fixture are not logged.
    ~LearnMapUnderTest() { qunsetenv("FAKE_ENGINE_ARGUMENTS_LOG"); }

    cFleckfixSettings &settings() { return window.form->settings(); }

    // Opens the dialog as the menu command does and fills it with `photoCount` photographs.
    void open(int photoCount = 3)
    {
        // The menu command opens the dialog; the photos are then added directly rather than
        // through a file dialog.
        window.child<QAction>("mnuToolsLearnMap")->trigger();
        dialog = window.form->findChild<frmLearnMap *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // mid(0, photoCount) gives the first photoCount photos, and a count of 0 gives an empty
        // list.
        dialog->addPhotos(photos.mid(0, photoCount));
        dialog->findChild<QLineEdit *>("txtMapFile")->setText(mapFile);
    }
    // cmdControl(0) is the Learn button.
    void pressLearn() const { dialog->findChild<QPushButton *>("cmdControl(0)")->click(); }
    QString status() const { return dialog->findChild<QLabel *>("lblStatus")->text(); }
    bool engineRan() const { return QFile::exists(argumentsLog); }
    // pnlOptions is the main window's status-bar panel that shows the option string.
    QString optionsPanel() const { return window.form->findChild<QLabel *>("pnlOptions")->text(); }

    QString expectedCommandLine() const
    {
        // This is the expected first line of the message window: the engine, -l with the quoted
        // map, then every photo quoted in the order added. It assumes all three photos were added.
        QString line = QString(FAKE_ENGINE) + " -l\"" + mapFile + "\"";
        for (const QString &photo : photos)
            line += " \"" + photo + "\"";
        return line;
    }
};

}  // namespace

class FrmLearnMapTest : public QObject {
    Q_OBJECT

private slots:
    void learnsThroughTheRunnerAndOffersTheMap_data();
    void learnsThroughTheRunnerAndOffersTheMap();
    void wrongChoicesAreRefusedBeforeTheEngineRuns();
    void failedOrStoppedRunSetsNothing_data();
    void failedOrStoppedRunSetsNothing();
    void photoListHoldsEachPhotoOnce();
    void f1OpensItsHelpAndEscCloses();
};

void FrmLearnMapTest::learnsThroughTheRunnerAndOffersTheMap_data()
{
    QTest::addColumn<bool>("useIt");
    QTest::newRow("map used") << true;
    QTest::newRow("map not used") << false;
}

void FrmLearnMapTest::learnsThroughTheRunnerAndOffersTheMap()
{
    QFETCH(bool, useIt);

    LearnMapUnderTest test;
    const QString mapBefore = test.settings().pixelMapFile();
    // The test starts in dark-frame mode with algorithm 5, so a yes visibly switches both.
    test.settings().setUseDarkFrameImage("1");
    test.settings().setInterpolationAlgorithm(5);
    test.open();
    // One answer is queued for the single question, "use it for future corrections?".
    test.messages.answers = {useIt};
    test.pressLearn();

    // The log has -l joined to the bare map path, then each photo; the quotes on the shown command
    // line are absent, so each name arrived whole, blanks included.
    QCOMPARE(readLines(test.argumentsLog), QStringList{"-l" + test.mapFile} + test.photos);
    const QString messages = test.window.form->messageText();
    QCOMPARE(messages.section('\n', 0, 0), test.expectedCommandLine());
    // The fake engine's own output reaches the message window.
    QVERIFY2(messages.contains("fake engine working on -l" + test.mapFile), qPrintable(messages));
    QCOMPARE(test.window.form->processRunner().bufferSize(), 16);

    QCOMPARE(test.messages.shown.size(), 1);
    QCOMPARE(test.messages.shown[0].text, QString("Map file learned...do you want to use it for future corrections?"));
    QCOMPARE(test.messages.shown[0].caption, QString("Set as default?"));
    QVERIFY(test.messages.shown[0].question);

    cFleckfixSettings &settings = test.settings();
    // A yes stores the learned map, turns pixel-map mode on and dark-frame mode off; a no changes
    // none of the four settings.
    QCOMPARE(settings.pixelMapFile(), useIt ? test.mapFile : mapBefore);
    QCOMPARE(settings.usePixelMapFile(), QString(useIt ? "1" : "0"));
    QCOMPARE(settings.useDarkFrameImage(), QString(useIt ? "0" : "1"));
    QCOMPARE(settings.interpolationAlgorithm(), qint16(useIt ? 0 : 5));  // Sobel Edge 2 Point for the learned map
    // The status bar shows the options of the next repair.
    if (useIt)
        QCOMPARE(test.optionsPanel(), settings.getOptionString());
    // The dialog closes after a finished run whatever the answer.
    QTRY_VERIFY(!test.dialog);
}

void FrmLearnMapTest::wrongChoicesAreRefusedBeforeTheEngineRuns()
{
    // Each case opens a fresh fixture with photoCount photos and may then spoil one choice;
    // {photo} and {map} in the message stand for the second photo and the map name.
    struct Case {
        const char *name;
        int photoCount;
        std::function<void(LearnMapUnderTest &)> prepare;
        QString message;
    };
    const Case cases[] = {
        {"no photograph", 0, {}, "Choose at least two photographs to learn a map from."},
        {"one photograph", 1, {}, "Choose at least two photographs to learn a map from."},
        {"a photograph that vanished", 3, [](LearnMapUnderTest &t) { QFile::remove(t.photos[1]); },
         "Cannot find {photo}...a Pixel Map file cannot be learned without this file."},
        {"no map name", 2, [](LearnMapUnderTest &t) { t.dialog->findChild<QLineEdit *>("txtMapFile")->setText(" "); },
         "Enter the name of the map file to create."},
        {"a photograph as the map", 3,
         [](LearnMapUnderTest &t) { t.dialog->findChild<QLineEdit *>("txtMapFile")->setText(t.photos[1]); },
         "The map file must be different from the photographs."},
        {"an existing map not to be replaced", 2,
         [](LearnMapUnderTest &t) {
             QFile map(t.mapFile);
             QVERIFY(map.open(QIODevice::WriteOnly));
             map.write("keep");
         },
         "{map} already exists...Do you want to overwrite it?"},
    };
    for (const Case &testCase : cases) {
        LearnMapUnderTest test;
        test.window.form->setMessageText("before");
        test.open(testCase.photoCount);
        if (testCase.prepare)
            testCase.prepare(test);
        // Only the overwrite question uses this answer, and no means the run is abandoned.
        test.messages.answers = {false};
        test.pressLearn();

        // Each wrong choice yields exactly one message, matched after the placeholders are filled
        // in.
        QVERIFY2(test.messages.shown.size() == 1, testCase.name);
        QCOMPARE(test.messages.shown[0].text,
                 QString(testCase.message).replace("{photo}", test.photos[1]).replace("{map}", test.mapFile));
        // The checks run before the engine starts: there is no argument log, the marker text is
        // still in the message window, and pixel-map use is still off.
        QVERIFY2(!test.engineRan(), testCase.name);
        QCOMPARE(test.window.form->messageText(), QString("before"));
        QCOMPARE(test.settings().usePixelMapFile(), QString("0"));
        // What was chosen stays for another try.
        QVERIFY2(test.dialog && test.dialog->isVisible(), testCase.name);
        // The photo list keeps its count, even when the second photo's file was deleted.
        QCOMPARE(test.dialog->photos().size(), testCase.photoCount);
    }
}

void FrmLearnMapTest::failedOrStoppedRunSetsNothing_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("engine fails") << false;
    QTest::newRow("Stop pressed") << true;
}

void FrmLearnMapTest::failedOrStoppedRunSetsNothing()
{
    QFETCH(bool, stop);

    LearnMapUnderTest test;
    const QString mapBefore = test.settings().pixelMapFile();
    const QString optionsBefore = test.settings().getOptionString();
    // The stop case uses an engine that sleeps 30 seconds and is stopped at its first output; the
    // failure case uses an engine that exits with code 3.
    if (stop) {
        qputenv("FAKE_ENGINE_SLEEP_MS", "30000");
        test.window.stopOnFirstOutput();
    } else {
        qputenv("FAKE_ENGINE_EXIT", "3");
    }
    test.open();
    test.messages.answers = {true};
    test.pressLearn();
    // Both variables are cleared at once so the next fixture starts with the plain engine.
    qunsetenv("FAKE_ENGINE_SLEEP_MS");
    qunsetenv("FAKE_ENGINE_EXIT");

    // The engine ran in both cases; they differ only in how the run ended.
    QVERIFY(test.engineRan());
    if (stop) {
        QVERIFY(test.messages.shown.isEmpty());
        // A stop shows no message box, and the status label reports it instead.
        QCOMPARE(test.status(), QString("Stopped: no map file was learned"));
    } else {
        QCOMPARE(test.messages.shown.size(), 1);
        QCOMPARE(test.messages.shown[0].text,
                 QString("Fleckfix encountered a problem learning a map file...check the message "
                         "window for details"));
        QCOMPARE(test.messages.shown[0].caption, QString("Problem encountered"));
        // After a failure the status label is empty and a notice is shown.
        QCOMPARE(test.status(), QString());
    }
    // Neither outcome stores a map or changes any option.
    QCOMPARE(test.settings().pixelMapFile(), mapBefore);
    QCOMPARE(test.settings().getOptionString(), optionsBefore);
    // A failed or stopped run leaves the dialog open with Learn enabled again for another try,
    // unlike a finished run.
    QVERIFY(test.dialog && test.dialog->isVisible());
    QVERIFY(test.dialog->findChild<QPushButton *>("cmdControl(0)")->isEnabled());
}

void FrmLearnMapTest::photoListHoldsEachPhotoOnce()
{
    LearnMapUnderTest test;
    test.open(2);
    // The current folder is switched so the relative name "night3.jpg" resolves to the third
    // photo, and it is restored before any check can fail and leave it changed.
    const QString folderBefore = QDir::currentPath();
    QDir::setCurrent(test.window.folder.path());
    // This adds the first photo again, the third by relative name, the second again and the third
    // by full path; each duplicate is dropped, so the list stays the three photos in their first
    // order.
    test.dialog->addPhotos({test.photos[0], "night3.jpg", test.photos[1], test.photos[2]});
    QDir::setCurrent(folderBefore);
    QCOMPARE(test.dialog->photos(), test.photos);

    auto *list = test.dialog->findChild<QListWidget *>("lstPhotos");
    // Selecting rows 0 and 2 and removing them leaves only the second photo.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    test.dialog->findChild<QPushButton *>("cmdRemovePhotos")->click();
    QCOMPARE(test.dialog->photos(), QStringList{test.photos[1]});
}

void FrmLearnMapTest::f1OpensItsHelpAndEscCloses()
{
    LearnMapUnderTest test;
    QVERIFY(QFile::copy(FLECKDESK_HELP_FILE, test.window.form->helpFilePath()));
    test.open();
    test.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(test.dialog));
    auto *mapName = test.dialog->findChild<QLineEdit *>("txtMapFile");

    // F1 in the map name box opens the help at the dialog's own context.
    QTest::keyClick(mapName, Qt::Key_F1);
    frmHelp *help = test.window.form->findChild<frmHelp *>();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->findChild<QTextBrowser *>()->source().fragment(),
             frmHelp::anchorForContext(frmLearnMap::kHelpContext));

    // The dialog is made active again, because the help window took the focus.
    test.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(test.dialog));
    // Esc closes the dialog without running the engine or showing anything.
    QTest::keyClick(mapName, Qt::Key_Escape);
    QTRY_VERIFY(!test.dialog);
    QVERIFY(!test.engineRan());
    QVERIFY(test.messages.shown.isEmpty());
}

QTEST_MAIN(FrmLearnMapTest)
#include "frm_learn_map_tests.moc"
