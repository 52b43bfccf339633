// The settings dialog: filling the controls from the settings, the reactions that keep them
// consistent, OK and the ways of leaving without a change, "Reset to Defaults", the browse buttons
// and the help of each tab.

#include "modal_dialog_driver.h"
#include "window_test_support.h"

#include "settings/fleckfix_settings.h"
#include "util/program_identity.h"
#include "windows/frm_dir_select.h"
#include "windows/frm_help.h"
#include "windows/frm_options.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>

#include <functional>

namespace {

// This builds the name of one control in an indexed group as "name(index)"; for example,
// indexed("hsbThreshold", 2) gives "hsbThreshold(2)".
QString indexed(const char *name, int index)
{
    return QString("%1(%2)").arg(name).arg(index);
}

// The settings dialog of a main window that lives in a folder of its own.
struct OptionsUnderTest {
    WindowUnderTest window;
    RecordingMessageBox messages;
    // The fixture owns the dialog, which is created but not shown; each call to open() replaces it
    // and deletes the previous one.
    std::unique_ptr<frmOptions> dialog;

    // These are the main window's settings: the dialog reads them when it is created, and OK
    // writes to them.
    cFleckfixSettings &settings() { return window.form->settings(); }

    // Opens the dialog on the settings as they are now.
    void open() { dialog = window.form->createSettingsDialog(); }

    template <typename Widget>
    Widget *control(const QString &name) const
    {
        // A missing control ends the run with its name, rather than handing a null pointer to the
        // test.
        auto *widget = dialog->findChild<Widget *>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }
    // The detection-mode radio buttons are 0 automatic, 1 pixel map and 2 dark frame, as the test
    // data names them.
    QRadioButton *mode(int index) const { return control<QRadioButton>(indexed("optDetectionMode", index)); }
    // The interpolation buttons run from 0 to 5; the tests call 0 Sobel Edge 2 Point, 2 Border
    // Average, 3 Neighbor Median, 4 Border 4 Point and 5 subtraction.
    QRadioButton *algorithm(int index) const
    {
        return control<QRadioButton>(indexed("optInterpolationAlgorithm", index));
    }
    // Of the detection check boxes, the tests use 0 (Border), 1 (Neighbor) and 3 (Isolated Pixel
    // Detection).
    QCheckBox *detection(int index) const { return control<QCheckBox>(indexed("chkDetectionAlgorithm", index)); }
    QScrollBar *bar(const QString &name) const { return control<QScrollBar>(name); }
    QLabel *label(const QString &name) const { return control<QLabel>(name); }
    // The text of the value box beside a threshold or radius bar.
    QString valueText(int index) const { return control<QSpinBox>(indexed("txtValue", index))->text(); }
    QLineEdit *textBox(const QString &name) const { return control<QLineEdit>(name); }
    QCheckBox *checkBox(const QString &name) const { return control<QCheckBox>(name); }
    QPushButton *button(const QString &name) const { return control<QPushButton>(name); }

    // This returns the index of the checked button among the six interpolation buttons, or -1 when
    // none is checked.
    int selectedAlgorithm() const
    {
        for (int index = 0; index < 6; ++index)
            if (algorithm(index)->isChecked())
                return index;
        return -1;
    }

    // Command1(0) is OK and Command1(1) is Cancel.
    void pressOk() { button(indexed("Command1", 0))->click(); }
};

}  // namespace

class FrmOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void openingWithCreationDefaultsShowsThem();
    void okRightAfterOpeningStoresWhatTheControlsShow();
    void settingsCommandOpensTheDialogAndRefreshesTheStatusBar();

    void modeSwitchChangesTheSelectedAlgorithm_data();
    void modeSwitchChangesTheSelectedAlgorithm();
    void eachModeEnablesOnlyItsOwnControls_data();
    void eachModeEnablesOnlyItsOwnControls();
    void storedModeAndAlgorithmOpenAsStored();
    void opacityLabelReadsItsCaptionUntilTheBarMoves();

    void detectionBoxesFillTheTwoSlots_data();
    void detectionBoxesFillTheTwoSlots();
    void isolatedPixelDetectionWorksAlone_data();
    void isolatedPixelDetectionWorksAlone();
    void storedIsolatedPixelDetectionOpensAlone();
    void tickingIsolatedPixelDetectionRaisesALowThreshold();
    void formatEntryDecidesSwitchQualityAndExtension_data();
    void formatEntryDecidesSwitchQualityAndExtension();
    void storedValueThatDoesNotFitKeepsTheControlsValue();

    void leavingWithoutOkChangesNothing_data();
    void leavingWithoutOkChangesNothing();
    void okWithBorder4PointOutOfItsModeStaysOpen();
    void resetToDefaultsResetsThresholdsAlgorithmsAndModeOnly();

    void useInputDirBoxSwitchesTheDirectoryText();
    void fileBrowseButtonsFillTheirBoxes();
    void engineBrowseTakesOnlyTheEnginesFileName();
    void f1OpensTheHelpOfTheCurrentTab();
    void typedThresholdsAndRadiiMoveTheirBars();
    void folderChooserOpensAtTheFolderInUse();
};

void FrmOptionsTest::openingWithCreationDefaultsShowsThem()
{
    OptionsUnderTest options;
    options.open();

    QCOMPARE(options.dialog->windowTitle(), QString("Settings/Options"));
    // The dialog opens on the algorithm tab.
    QCOMPARE(options.control<QTabWidget>("SSTab1")->currentIndex(), int(frmOptions::AlgorithmTab));
    // The defaults are automatic mode with Neighbor Median, Border and Neighbor detection ticked
    // and Isolated clear; Border 4 Point and subtraction are unavailable in automatic mode.
    QVERIFY(options.mode(0)->isChecked());
    QCOMPARE(options.selectedAlgorithm(), 3);
    QVERIFY(options.detection(0)->isChecked());
    QVERIFY(options.detection(1)->isChecked());
    QVERIFY(!options.detection(3)->isChecked());
    QVERIFY(!options.algorithm(4)->isEnabled());
    QVERIFY(!options.algorithm(5)->isEnabled());

    // These are the hot, halo and very hot thresholds, each bar paired with the value box of the
    // same index.
    const int thresholds[3] = {3, 20, 40};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(options.bar(indexed("hsbThreshold", i))->value(), thresholds[i]);
        QCOMPARE(options.valueText(i), QString::number(thresholds[i]));
    }
    // By default output goes beside the input, shown by this fixed text in the directory box.
    QCOMPARE(options.textBox("txtOutputDirectory")->text(), QString("Same as input file directory"));
    QVERIFY(options.checkBox("chkUseInputDir")->isChecked());
    QCOMPARE(options.textBox("txtOutputFileMask")->text(), QString("%oFixed%x.%e"));
    QCOMPARE(options.textBox("txtCustomArgs")->text(), QString("-v7"));
    // There are four output formats with the first one selected, and the quality label shows 90.
    QCOMPARE(options.control<QComboBox>("cmbOutputFormat")->currentText(), QString("'Lossless' JPEG"));
    QCOMPARE(options.control<QComboBox>("cmbOutputFormat")->count(), 4);
    QCOMPARE(options.label("lblJPEGQual")->text(), QString("90"));
    // An opacity of 0 does not fit the bar, which stays at 100; its label keeps its caption.
    QCOMPARE(options.bar("hsbDarkFrameOpacity")->value(), 100);
    QVERIFY(!options.bar("hsbDarkFrameOpacity")->isEnabled());
    QCOMPARE(options.label("lblDarkFrameOpacity")->text(), QString("Dark Frame Opacity"));
    // The pixel-map and dark-frame groups are disabled in automatic mode.
    QVERIFY(!options.control<QGroupBox>("frmPixelMappingOptions")->isEnabled());
    QVERIFY(!options.control<QGroupBox>("frmDarkFrameFile")->isEnabled());
}

void FrmOptionsTest::okRightAfterOpeningStoresWhatTheControlsShow()
{
    OptionsUnderTest options;
    // The option string is taken before opening, to show that OK changes nothing it carries.
    const QString optionsBefore = options.settings().getOptionString();
    options.open();
    options.pressOk();

    QCOMPARE(options.dialog->result(), int(QDialog::Accepted));
    cFleckfixSettings &settings = options.settings();
    QCOMPARE(settings.outputDirectory(), QString("Same as input file directory"));
    // OK writes what the controls show even where the stored value differed, so the opacity bar's
    // 100 replaces the stored 0.
    QCOMPARE(settings.darkFrameOpacity(), qint16(100));
    // With both boxes ticked, Neighbor (1) fills the first slot and Border (0) the second.
    QCOMPARE(settings.detectionAlgorithm1(), qint16(1));
    QCOMPARE(settings.detectionAlgorithm2(), qint16(0));
    QCOMPARE(settings.useInputDir(), qint16(1));
    // Both mode flags are stored as the strings "0" or "1".
    QCOMPARE(settings.usePixelMapFile(), QString("0"));
    QCOMPARE(settings.useDarkFrameImage(), QString("0"));
    QCOMPARE(settings.getOptionString(), optionsBefore);
    QVERIFY(options.messages.shown.isEmpty());
}

void FrmOptionsTest::settingsCommandOpensTheDialogAndRefreshesTheStatusBar()
{
    WindowUnderTest window;
    RecordingMessageBox messages;
    // whenModalDialogOpens runs this callback once the modal dialog appears; the trigger() below
    // returns only after the callback's OK has closed the dialog.
    whenModalDialogOpens<frmOptions>([](frmOptions *dialog) {
        dialog->findChild<QScrollBar *>("hsbThreshold(0)")->setValue(50);
        dialog->findChild<QPushButton *>("Command1(0)")->click();
    });
    window.child<QAction>("mnuToolsOptions")->trigger();

    QCOMPARE(window.form->settings().hotThreshold(), qint16(50));
    // The status-bar panel is refreshed from the new settings, so the option string now starts
    // with " -t50 ".
    QVERIFY(window.form->findChild<QLabel *>("pnlOptions")->text().startsWith(" -t50 "));
    // The dialog is gone once it has closed.
    QVERIFY(!window.form->findChild<frmOptions *>());
}

void FrmOptionsTest::modeSwitchChangesTheSelectedAlgorithm_data()
{
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<int>("firstAlgorithm");
    QTest::addColumn<int>("nextMode");
    QTest::addColumn<int>("expectedAlgorithm");

    // The columns are the first mode, the algorithm chosen there, the next mode, and the algorithm
    // then selected. Subtraction (5) falls back to 3 in automatic mode and to 4 in pixel-map mode.
    // Border 4 Point falls back to 3 in automatic mode and is kept in dark-frame mode.
    QTest::newRow("subtraction, then automatic") << 2 << 5 << 0 << 3;
    QTest::newRow("subtraction, then pixel map") << 2 << 5 << 1 << 4;
    QTest::newRow("border 4 point, then automatic") << 1 << 4 << 0 << 3;
    QTest::newRow("border 4 point, then dark frame") << 1 << 4 << 2 << 4;
    QTest::newRow("border average stays in every mode") << 2 << 2 << 0 << 2;
}

void FrmOptionsTest::modeSwitchChangesTheSelectedAlgorithm()
{
    QFETCH(int, firstMode);
    QFETCH(int, firstAlgorithm);
    QFETCH(int, nextMode);
    QFETCH(int, expectedAlgorithm);

    OptionsUnderTest options;
    options.open();
    options.mode(firstMode)->click();
    options.algorithm(firstAlgorithm)->click();
    QCOMPARE(options.selectedAlgorithm(), firstAlgorithm);
    // The opacity bar is usable only while subtraction is selected.
    QCOMPARE(options.bar("hsbDarkFrameOpacity")->isEnabled(), firstAlgorithm == 5);

    options.mode(nextMode)->click();
    QCOMPARE(options.selectedAlgorithm(), expectedAlgorithm);
    // After the switch no row has subtraction selected, so the bar and its label are disabled.
    QVERIFY(!options.bar("hsbDarkFrameOpacity")->isEnabled());
    QVERIFY(!options.label("lblDarkFrameOpacity")->isEnabled());

    options.pressOk();
    // OK stores the algorithm and turns the mode into two flags: pixel map sets usePixelMapFile to
    // "1", dark frame sets useDarkFrameImage to "1", and automatic leaves both at "0".
    QCOMPARE(options.settings().interpolationAlgorithm(), qint16(expectedAlgorithm));
    QCOMPARE(options.settings().usePixelMapFile(), QString(nextMode == 1 ? "1" : "0"));
    QCOMPARE(options.settings().useDarkFrameImage(), QString(nextMode == 2 ? "1" : "0"));
}

void FrmOptionsTest::eachModeEnablesOnlyItsOwnControls_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("border4PointAllowed");
    QTest::addColumn<bool>("subtractionAllowed");
    // Border 4 Point is allowed in pixel-map and dark-frame modes, and subtraction only in
    // dark-frame mode.
    QTest::newRow("automatic") << 0 << false << false;
    QTest::newRow("pixel map") << 1 << true << false;
    QTest::newRow("dark frame") << 2 << true << true;
}

void FrmOptionsTest::eachModeEnablesOnlyItsOwnControls()
{
    QFETCH(int, mode);
    QFETCH(bool, border4PointAllowed);
    QFETCH(bool, subtractionAllowed);

    OptionsUnderTest options;
    options.open();
    // Start from another mode so that the switch is a real one.
    options.mode((mode + 1) % 3)->click();
    options.mode(mode)->click();

    // The detection boxes belong to automatic mode, the map box and its browse button to pixel-map
    // mode, and the dark-frame box and its browse button to dark-frame mode.
    QCOMPARE(options.detection(0)->isEnabled(), mode == 0);
    QCOMPARE(options.detection(1)->isEnabled(), mode == 0);
    QCOMPARE(options.detection(3)->isEnabled(), mode == 0);
    QCOMPARE(options.textBox("txtPixelMapFile")->isEnabled(), mode == 1);
    QCOMPARE(options.button("cmdBrowse(1)")->isEnabled(), mode == 1);
    QCOMPARE(options.textBox("txtDarkFrameImage")->isEnabled(), mode == 2);
    QCOMPARE(options.button("cmdBrowse(2)")->isEnabled(), mode == 2);
    QCOMPARE(options.algorithm(4)->isEnabled(), border4PointAllowed);
    QCOMPARE(options.algorithm(5)->isEnabled(), subtractionAllowed);
}

void FrmOptionsTest::storedModeAndAlgorithmOpenAsStored()
{
    OptionsUnderTest options;
    // A stored dark-frame mode with subtraction and opacity 40 opens with the opacity bar enabled
    // at 40.
    options.settings().setUseDarkFrameImage("1");
    options.settings().setInterpolationAlgorithm(5);
    options.settings().setDarkFrameOpacity(40);
    options.open();

    QVERIFY(options.mode(2)->isChecked());
    QCOMPARE(options.selectedAlgorithm(), 5);
    QVERIFY(options.bar("hsbDarkFrameOpacity")->isEnabled());
    QCOMPARE(options.bar("hsbDarkFrameOpacity")->value(), 40);

    // A stored Border 4 Point with automatic detection falls back to Neighbor Median.
    OptionsUnderTest automatic;
    automatic.settings().setInterpolationAlgorithm(4);
    automatic.open();
    QVERIFY(automatic.mode(0)->isChecked());
    QCOMPARE(automatic.selectedAlgorithm(), 3);

    // The pixel map wins when both modes are stored as on.
    OptionsUnderTest both;
    both.settings().setUsePixelMapFile("1");
    both.settings().setUseDarkFrameImage("1");
    both.settings().setInterpolationAlgorithm(4);
    both.open();
    QVERIFY(both.mode(1)->isChecked());
    QCOMPARE(both.selectedAlgorithm(), 4);
    both.pressOk();
    // OK then stores pixel-map mode alone, and the dark-frame flag is cleared.
    QCOMPARE(both.settings().usePixelMapFile(), QString("1"));
    QCOMPARE(both.settings().useDarkFrameImage(), QString("0"));
}

void FrmOptionsTest::opacityLabelReadsItsCaptionUntilTheBarMoves()
{
    OptionsUnderTest options;
    options.open();
    QScrollBar *opacity = options.bar("hsbDarkFrameOpacity");
    // The opacity bar runs from 1 to 100 in pages of 10, which is why a stored 0 cannot be shown
    // on it.
    QCOMPARE(opacity->minimum(), 1);
    QCOMPARE(opacity->maximum(), 100);
    QCOMPARE(opacity->pageStep(), 10);
    opacity->setValue(55);
    // Once the bar moves, the label reads caption, value and percent sign.
    QCOMPARE(options.label("lblDarkFrameOpacity")->text(), QString("Dark Frame Opacity: 55%"));
    options.bar("hsbPasses")->setValue(7);
    // The passes bar has a label of its own.
    QCOMPARE(options.label("lblPasses")->text(), QString("7"));
    options.bar("hsbRadius(2)")->setValue(9);
    // Radius bars 0 to 2 show in value boxes 3 to 5, so radius 2 appears in box 5.
    QCOMPARE(options.valueText(5), QString("9"));
}

void FrmOptionsTest::detectionBoxesFillTheTwoSlots_data()
{
    QTest::addColumn<bool>("border");
    QTest::addColumn<bool>("neighbor");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // Border is detection algorithm 0 and Neighbor is 1. The first slot gets Neighbor when it is
    // ticked and Border otherwise, and an unused slot holds -1.
    QTest::newRow("both") << true << true << 1 << 0;
    QTest::newRow("border only") << true << false << 0 << -1;
    QTest::newRow("neighbor only") << false << true << 1 << -1;
    QTest::newRow("none") << false << false << -1 << -1;
}

void FrmOptionsTest::detectionBoxesFillTheTwoSlots()
{
    QFETCH(bool, border);
    QFETCH(bool, neighbor);
    QFETCH(int, first);
    QFETCH(int, second);

    OptionsUnderTest options;
    options.open();
    // Both are ticked at first; a click clears one.
    if (!border)
        options.detection(0)->click();
    if (!neighbor)
        options.detection(1)->click();
    options.pressOk();

    QCOMPARE(options.settings().detectionAlgorithm1(), qint16(first));
    QCOMPARE(options.settings().detectionAlgorithm2(), qint16(second));
    // No combination of boxes, not even none ticked, raises a message.
    QVERIFY(options.messages.shown.isEmpty());
}

void FrmOptionsTest::isolatedPixelDetectionWorksAlone_data()
{
    // Boxes clicked in order, starting from the defaults (Border and Neighbor ticked); 3 is
    // Isolated Pixel Detection.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("detectionSwitches");
    // The last two columns are the expected slots and the detection part of the option string.
    // Each stored algorithm becomes a -g switch, first slot first, and none leaves a single blank.
    QTest::newRow("isolated clears the other two") << QList<int>{3} << 3 << -1 << " -g3 ";
    QTest::newRow("neighbor clears isolated") << QList<int>{3, 1} << 1 << -1 << " -g1 ";
    QTest::newRow("border and neighbor again") << QList<int>{3, 0, 1} << 1 << 0 << " -g1 -g0 ";
    QTest::newRow("isolated unticked leaves none") << QList<int>{3, 3} << -1 << -1 << " ";
}

void FrmOptionsTest::isolatedPixelDetectionWorksAlone()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, detectionSwitches);

    OptionsUnderTest options;
    options.open();
    // The clicks are applied in order, starting from the defaults.
    for (const int box : clicks)
        options.detection(box)->click();
    // Whatever the clicks, Isolated Pixel Detection is never ticked together with Border or
    // Neighbor.
    QVERIFY(!(options.detection(3)->isChecked() &&
              (options.detection(0)->isChecked() || options.detection(1)->isChecked())));
    options.pressOk();

    QCOMPARE(options.settings().detectionAlgorithm1(), qint16(first));
    QCOMPARE(options.settings().detectionAlgorithm2(), qint16(second));
    // The detection switches stand between -e and the custom arguments.
    const QString optionString = options.settings().getOptionString();
    // This keeps the option string after the first " -e" and before the custom argument "-v7"; a
    // string containing "-e -g1 -g0 -v7" leaves " -g1 -g0 ".
    QCOMPARE(optionString.section(" -e", 1).section("-v7", 0, 0), detectionSwitches);
    QVERIFY(options.messages.shown.isEmpty());
}

void FrmOptionsTest::tickingIsolatedPixelDetectionRaisesALowThreshold()
{
    // Ticked by hand: a threshold below 10 becomes 10, a higher one stays.
    for (const auto &[stored, expected] : {std::pair{3, 10}, std::pair{20, 20}}) {
        OptionsUnderTest options;
        options.settings().setHotThreshold(qint16(stored));
        options.open();
        // Ticking Isolated Pixel Detection by hand applies the floor: a stored 3 becomes 10 and a
        // stored 20 stays.
        options.detection(3)->click();
        QCOMPARE(options.bar("hsbThreshold(0)")->value(), expected);
        options.pressOk();
        // OK sends the raised threshold as the -t switch.
        QVERIFY(options.settings().getOptionString().contains(QString(" -t%1 ").arg(expected)));
    }

    // Opened with it already chosen, the stored threshold is kept as the user left it.
    OptionsUnderTest stored;
    stored.settings().setDetectionAlgorithm1(3);
    stored.settings().setDetectionAlgorithm2(-1);
    stored.settings().setHotThreshold(4);
    stored.open();
    // Only a tick by hand raises the threshold, so opening with the algorithm stored leaves it at
    // 4.
    QCOMPARE(stored.bar("hsbThreshold(0)")->value(), 4);
}

void FrmOptionsTest::storedIsolatedPixelDetectionOpensAlone()
{
    // A hand-edited file may pair it with another; the dialog keeps it alone.
    for (const qint16 second : {qint16(-1), qint16(1)}) {
        OptionsUnderTest options;
        options.settings().setDetectionAlgorithm1(3);
        options.settings().setDetectionAlgorithm2(second);
        options.open();
        // Opening ticks Isolated Pixel Detection alone, and OK writes -1 into the second slot, so
        // a stored pairing such as 3 with 1 is dropped.
        QVERIFY(options.detection(3)->isChecked());
        QVERIFY(!options.detection(0)->isChecked());
        QVERIFY(!options.detection(1)->isChecked());
        options.pressOk();
        QCOMPARE(options.settings().detectionAlgorithm1(), qint16(3));
        QCOMPARE(options.settings().detectionAlgorithm2(), qint16(-1));
    }

    // Outside automatic mode it is not sent, but it is kept.
    OptionsUnderTest pixelMap;
    pixelMap.settings().setDetectionAlgorithm1(3);
    pixelMap.settings().setUsePixelMapFile("1");
    pixelMap.open();
    // In pixel-map mode the box is disabled; OK keeps slot 3 in the settings, yet the option
    // string carries no -g switch.
    QVERIFY(!pixelMap.detection(3)->isEnabled());
    pixelMap.pressOk();
    QCOMPARE(pixelMap.settings().detectionAlgorithm1(), qint16(3));
    QVERIFY(!pixelMap.settings().getOptionString().contains("-g"));
}

void FrmOptionsTest::formatEntryDecidesSwitchQualityAndExtension_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("formatSwitch");
    QTest::addColumn<bool>("sendsQuality");
    QTest::addColumn<QString>("extension");
    // Lossless JPEG and JPEG both send -o0, but only JPEG adds the quality; BMP sends -o1 and
    // gives the extension bmp; block-exact JPEG sends -o2.
    QTest::newRow("lossless JPEG") << 0 << "'Lossless' JPEG"
                                   << " -o0 " << false << "jpg";
    QTest::newRow("JPEG at a quality") << 1 << "JPEG"
                                       << " -o0 " << true << "jpg";
    QTest::newRow("Windows BMP") << 2 << "Windows BMP"
                                 << " -o1 " << false << "bmp";
    QTest::newRow("block-exact JPEG") << 3 << "Block-exact JPEG"
                                      << " -o2 " << false << "jpg";
}

void FrmOptionsTest::formatEntryDecidesSwitchQualityAndExtension()
{
    QFETCH(int, entry);
    QFETCH(QString, caption);
    QFETCH(QString, formatSwitch);
    QFETCH(bool, sendsQuality);
    QFETCH(QString, extension);

    OptionsUnderTest options;
    // An input file gives outputFile() a name to derive the output from, so its extension can be
    // checked.
    options.settings().setInputFile("/photos/night.jpg");
    options.open();
    auto *format = options.control<QComboBox>("cmbOutputFormat");
    format->setCurrentIndex(entry);
    QCOMPARE(format->currentText(), caption);
    // The quality bar stays usable whatever the format; only "JPEG" sends it.
    QVERIFY(options.bar("hsbJPEGQual")->isEnabled());
    options.bar("hsbJPEGQual")->setValue(85);
    options.pressOk();

    cFleckfixSettings &settings = options.settings();
    QCOMPARE(settings.outputFormat(), qint16(entry));
    QVERIFY2(settings.getOptionString().contains(formatSwitch), qPrintable(settings.getOptionString()));
    // Quality 85 appears as -q85 only for the JPEG entry.
    QCOMPARE(settings.getOptionString().contains("-q85"), sendsQuality);
    QVERIFY(settings.outputFile().endsWith("." + extension));

    // The stored format opens as stored.
    options.open();
    QCOMPARE(options.control<QComboBox>("cmbOutputFormat")->currentIndex(), entry);
}

void FrmOptionsTest::storedValueThatDoesNotFitKeepsTheControlsValue()
{
    // Each case stores a value outside its control's range, opens the dialog and presses OK; what
    // gets written back is the control's own value, not the stored one.
    struct Case {
        const char *name;
        std::function<void(cFleckfixSettings &)> store;
        std::function<int(const cFleckfixSettings &)> read;
        int expectedAfterOk;
    };
    // For example, a hot threshold of 300 comes back as 10, passes 0 as 1, quality 101 as 90 and
    // an interpolation of 7 as 0. A message-window value of 2 survives, held by the greyed state
    // of its box.
    const Case cases[] = {
        {"hot threshold 300", [](auto &s) { s.setHotThreshold(300); }, [](const auto &s) { return s.hotThreshold(); },
         10},
        {"halo threshold -1", [](auto &s) { s.setHaloThreshold(-1); }, [](const auto &s) { return s.haloThreshold(); },
         10},
        {"fix radius 11", [](auto &s) { s.setFixRadius(11); }, [](const auto &s) { return s.fixRadius(); }, 3},
        {"passes 0", [](auto &s) { s.setNumberOfPasses(0); }, [](const auto &s) { return s.numberOfPasses(); }, 1},
        {"quality 101", [](auto &s) { s.setQuality(101); }, [](const auto &s) { return s.quality(); }, 90},
        {"output format 4", [](auto &s) { s.setOutputFormat(4); }, [](const auto &s) { return s.outputFormat(); }, 0},
        {"interpolation 7", [](auto &s) { s.setInterpolationAlgorithm(7); },
         [](const auto &s) { return s.interpolationAlgorithm(); }, 0},
        {"lock scrollbars 5", [](auto &s) { s.setLockScrollbars(5); }, [](const auto &s) { return s.lockScrollbars(); },
         0},
        {"greyed message window box", [](auto &s) { s.setShowMessageWindow(2); },
         [](const auto &s) { return s.showMessageWindow(); }, 2},
        {"use input dir -1", [](auto &s) { s.setUseInputDir(-1); }, [](const auto &s) { return s.useInputDir(); }, 0},
    };
    for (const Case &testCase : cases) {
        OptionsUnderTest options;
        testCase.store(options.settings());
        options.open();
        options.pressOk();
        QVERIFY2(testCase.read(options.settings()) == testCase.expectedAfterOk, testCase.name);
    }

    // The hot threshold bar shows its initial value, and so does its label.
    OptionsUnderTest hot;
    hot.settings().setHotThreshold(300);
    hot.open();
    // The bar's initial value of 10 differs from the creation default of 3 seen in the first test.
    QCOMPARE(hot.bar("hsbThreshold(0)")->value(), 10);
    QCOMPARE(hot.valueText(0), QString("10"));

    // Detection slots that name no box tick nothing; none is cleared either.
    OptionsUnderTest detections;
    detections.settings().setDetectionAlgorithm1(7);
    detections.settings().setDetectionAlgorithm2(-1);
    detections.open();
    // Stored slots 7 and -1 match no box, so neither Border nor Neighbor is ticked.
    QVERIFY(!detections.detection(0)->isChecked());
    QVERIFY(!detections.detection(1)->isChecked());
}

void FrmOptionsTest::leavingWithoutOkChangesNothing_data()
{
    QTest::addColumn<QString>("way");
    // The three ways out are the Cancel button, Esc typed in a text box, and the window's close
    // box.
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close";
}

void FrmOptionsTest::leavingWithoutOkChangesNothing()
{
    QFETCH(QString, way);

    OptionsUnderTest options;
    const QString optionsBefore = options.settings().getOptionString();
    const QString directoryBefore = options.settings().outputDirectory();
    options.open();
    // The dialog is shown for real so that Esc and close act on a visible window.
    options.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(options.dialog.get()));

    // The test changes a threshold, the mode, the output-directory box and the custom arguments,
    // each of which OK would store.
    options.bar("hsbThreshold(0)")->setValue(99);
    options.mode(2)->click();
    options.checkBox("chkUseInputDir")->click();
    options.textBox("txtCustomArgs")->setText("-v0");
    // Focus sits in a text box, so Esc must travel from there to the dialog.
    options.textBox("txtCustomArgs")->setFocus();
    if (way == "Cancel")
        options.button("Command1(1)")->click();
    else if (way == "Esc")
        QTest::keyClick(options.textBox("txtCustomArgs"), Qt::Key_Escape);
    else
        options.dialog->close();

    QVERIFY(!options.dialog->isVisible());
    // Every way out rejects the dialog, and all settings read as before.
    QCOMPARE(options.dialog->result(), int(QDialog::Rejected));
    QCOMPARE(options.settings().getOptionString(), optionsBefore);
    QCOMPARE(options.settings().outputDirectory(), directoryBefore);
    QCOMPARE(options.settings().useDarkFrameImage(), QString("0"));
    QCOMPARE(options.settings().useInputDir(), qint16(1));
}

void FrmOptionsTest::okWithBorder4PointOutOfItsModeStaysOpen()
{
    OptionsUnderTest options;
    options.open();
    options.dialog->show();
    // Only a mode that allows it enables Border 4 Point; select it without one.
    options.algorithm(4)->setChecked(true);
    // The button stays disabled; it is selected only from code.
    QVERIFY(!options.algorithm(4)->isEnabled());
    // OK refuses with a warning and keeps the dialog open, and the stored algorithm stays at its
    // default of 3.
    options.pressOk();

    QVERIFY(options.dialog->isVisible());
    QCOMPARE(options.messages.shown.size(), 1);
    QCOMPARE(options.messages.shown[0].text,
             QString("This interpolation algorithm (Border 4 Point) is only valid in conjunction "
                     "with a Pixel Map file"));
    QCOMPARE(options.messages.shown[0].caption, QString("Warning"));
    QCOMPARE(options.settings().interpolationAlgorithm(), qint16(3));
}

void FrmOptionsTest::resetToDefaultsResetsThresholdsAlgorithmsAndModeOnly()
{
    OptionsUnderTest options;
    cFleckfixSettings &settings = options.settings();
    // Every threshold and radius, the mode, algorithm, inversion, passes, quality, time stamp and
    // detection slot start away from their defaults.
    settings.setHotThreshold(100);
    settings.setVeryHotThreshold(200);
    settings.setHaloThreshold(150);
    settings.setDetectionRadius(9);
    settings.setFixRadius(8);
    settings.setHaloFixRadius(7);
    settings.setUsePixelMapFile("1");
    settings.setInterpolationAlgorithm(4);
    settings.setInvertColorChannels(1);
    settings.setNumberOfPasses(5);
    settings.setQuality(50);
    settings.setTransferTimeStamp(0);
    settings.setDetectionAlgorithm1(3);
    options.open();
    // Stored slot 3 opens with Isolated Pixel Detection alone ticked; Border and Neighbor are
    // cleared explicitly so the test shows that reset ticks them again.
    QVERIFY(options.detection(3)->isChecked());
    options.detection(0)->setChecked(false);
    options.detection(1)->setChecked(false);

    options.button("cmdResetDefaults")->click();

    // Hot, halo and very hot thresholds, then detection, fix and halo fix radii.
    const int expected[6] = {3, 20, 40, 2, 3, 2};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(options.bar(indexed("hsbThreshold", i))->value(), expected[i]);
        QCOMPARE(options.bar(indexed("hsbRadius", i))->value(), expected[3 + i]);
    }
    for (int i = 0; i < 6; ++i)
        QCOMPARE(options.valueText(i), QString::number(expected[i]));
    // Reset ticks Border and Neighbor, clears Isolated, returns to automatic mode with Neighbor
    // Median, enables the detection boxes and clears colour inversion.
    QVERIFY(options.detection(0)->isChecked());
    QVERIFY(options.detection(1)->isChecked());
    QVERIFY(!options.detection(3)->isChecked());
    QVERIFY(options.mode(0)->isChecked());
    QCOMPARE(options.selectedAlgorithm(), 3);
    QVERIFY(!options.algorithm(4)->isEnabled());
    QVERIFY(!options.checkBox("chkInvertColorChannels")->isChecked());
    QVERIFY(options.detection(0)->isEnabled());

    // Not reset: passes, quality, the time stamp box.
    QCOMPARE(options.bar("hsbPasses")->value(), 5);
    QCOMPARE(options.bar("hsbJPEGQual")->value(), 50);
    QVERIFY(!options.checkBox("chkTransferTimeStamp")->isChecked());
    // Nothing reaches the settings before OK.
    QCOMPARE(settings.hotThreshold(), qint16(100));
}

void FrmOptionsTest::useInputDirBoxSwitchesTheDirectoryText()
{
    OptionsUnderTest options;
    // This stored directory is not shown while useInputDir is on.
    options.settings().setOutputDirectory("/kept/for/later");
    options.open();
    QLineEdit *directory = options.textBox("txtOutputDirectory");
    QCheckBox *useInputDir = options.checkBox("chkUseInputDir");

    // Unticking empties the directory box, and the stored directory does not come back.
    useInputDir->click();
    QCOMPARE(directory->text(), QString());

    const QString chosen = QDir::toNativeSeparators(options.window.folder.path());
    // The chooser callback picks the test folder and accepts.
    whenModalDialogOpens<frmDirSelect>([&chosen](frmDirSelect *chooser) {
        chooser->setPath(chosen);
        chooser->accept();
    });
    options.button("cmdBrowse(0)")->click();
    QCOMPARE(directory->text(), chosen);
    // A chosen folder fills the box and unticks the input-directory box.
    QVERIFY(!useInputDir->isChecked());

    // Ticking shows the fixed text, and unticking again brings back the folder chosen before.
    useInputDir->click();
    QCOMPARE(directory->text(), QString("Same as input file directory"));
    useInputDir->click();
    QCOMPARE(directory->text(), chosen);

    // A cancelled chooser changes nothing.
    whenModalDialogOpens<frmDirSelect>([](frmDirSelect *chooser) { chooser->reject(); });
    // Text typed by hand is kept when the chooser is cancelled.
    directory->setText("typed");
    options.button("cmdBrowse(0)")->click();
    QCOMPARE(directory->text(), QString("typed"));

    options.pressOk();
    // OK stores the typed directory and sets useInputDir to 0.
    QCOMPARE(options.settings().outputDirectory(), QString("typed"));
    QCOMPARE(options.settings().useInputDir(), qint16(0));
}

void FrmOptionsTest::fileBrowseButtonsFillTheirBoxes()
{
    OptionsUnderTest options;
    const QString darkFrame = writePicture(options.window.folder.path(), "dark.jpg", QSize(8, 8));
    const QString map = options.window.path("hot.map");
    QFile mapFile(map);
    QVERIFY(mapFile.open(QIODevice::WriteOnly));
    mapFile.close();
    // Dark-frame mode enables cmdBrowse(2), the dark-frame browse button.
    options.settings().setUseDarkFrameImage("1");
    options.open();

    chooseInNextFileDialog(darkFrame);
    options.button("cmdBrowse(2)")->click();
    QCOMPARE(options.textBox("txtDarkFrameImage")->text(), QDir::toNativeSeparators(darkFrame));

    // Switching to pixel-map mode enables cmdBrowse(1).
    options.mode(1)->click();
    const QString mapBefore = options.textBox("txtPixelMapFile")->text();
    // A cancelled file dialog keeps the map box as it was.
    cancelNextFileDialog();
    options.button("cmdBrowse(1)")->click();
    QCOMPARE(options.textBox("txtPixelMapFile")->text(), mapBefore);
    // A map file needs no particular extension.
    chooseInNextFileDialog(map);
    options.button("cmdBrowse(1)")->click();
    QCOMPARE(options.textBox("txtPixelMapFile")->text(), QDir::toNativeSeparators(map));
    // None of these browses raises a message.
    QVERIFY(options.messages.shown.isEmpty());
}

void FrmOptionsTest::engineBrowseTakesOnlyTheEnginesFileName()
{
    OptionsUnderTest options;
    const QString engine = engineFileName();
    const QString folder = options.window.folder.path();
    // Three files are made: the engine's exact name, the same name in capitals, and a name that
    // merely ends with it.
    for (const QString &name : {engine, engine.toUpper(), "my" + engine}) {
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A prior location is set so the test can see that refused choices leave it.
    options.settings().setFleckfixLocation("/before/" + engine);
    options.open();
    QLineEdit *location = options.textBox("txtFleckfixLocation");

    QString title;
    for (const QString &refused : {engine.toUpper(), "my" + engine}) {
        options.messages.shown.clear();
        // The callback records the dialog's title and picks the refused file.
        whenModalDialogOpens<QFileDialog>([&title, path = folder + "/" + refused](QFileDialog *d) {
            title = d->windowTitle();
            d->selectFile(path);
            static_cast<QDialog *>(d)->accept();
        });
        options.button("cmdFindFleckfix")->click();
        // The name must match exactly, case included: both refused files leave the box unchanged
        // and show one error with the exclamation icon.
        QCOMPARE(location->text(), "/before/" + engine);
        QCOMPARE(options.messages.shown.size(), 1);
        QCOMPARE(options.messages.shown[0].text, "Sorry, this is not the " + engine + " file.  " + engine +
                                                     " must be installed for this program to work");
        QCOMPARE(options.messages.shown[0].caption, QString("Error"));
        QCOMPARE(options.messages.shown[0].icon, MessageIcon::Exclamation);
    }
    // The file dialog's title names the engine.
    QCOMPARE(title, "Locate " + engine);

    options.messages.shown.clear();
    chooseInNextFileDialog(folder + "/" + engine);
    options.button("cmdFindFleckfix")->click();
    // The exact name is accepted and shown with native separators, and OK stores it.
    QCOMPARE(location->text(), QDir::toNativeSeparators(folder + "/" + engine));
    QVERIFY(options.messages.shown.isEmpty());

    options.pressOk();
    QCOMPARE(options.settings().fleckfixLocation(), QDir::toNativeSeparators(folder + "/" + engine));
}

void FrmOptionsTest::f1OpensTheHelpOfTheCurrentTab()
{
    OptionsUnderTest options;
    QVERIFY(QFile::copy(FLECKDESK_HELP_FILE, options.window.form->helpFilePath()));
    options.open();
    options.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(options.dialog.get()));
    // The dialog is activated so the F1 key clicks reach it.
    options.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(options.dialog.get()));

    auto *tabs = options.control<QTabWidget>("SSTab1");
    // These are the help contexts of the four tabs, in tab order.
    const int contexts[4] = {10010, 10020, 10030, 10040};
    for (int tab = 0; tab < 4; ++tab) {
        tabs->setCurrentIndex(tab);
        // The same text box gets the focus on every tab, yet the help that opens follows the tab
        // shown.
        options.textBox("txtOutputFileMask")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        frmHelp *help = nullptr;
        // The test looks for a visible help window among all top-level windows and uses the last
        // one found.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<frmHelp *>(widget))
                if (candidate->isVisible())
                    help = candidate;
        QVERIFY(help);
        auto *browser = help->findChild<QTextBrowser *>();
        QCOMPARE(browser->source().fragment(), frmHelp::anchorForContext(contexts[tab]));
        // The dialog is activated again before the next tab, because the help took the focus.
        options.dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(options.dialog.get()));
    }
    QVERIFY(options.messages.shown.isEmpty());
}

void FrmOptionsTest::folderChooserOpensAtTheFolderInUse()
{
    OptionsUnderTest options;
    const QString outputs = QDir::toNativeSeparators(options.window.path("outputs"));
    const QString photos = QDir::toNativeSeparators(options.window.path("photos"));
    // Separate output and photo folders are made, with output kept apart from the input.
    QVERIFY(QDir().mkpath(outputs) && QDir().mkpath(photos));
    options.settings().setInputFile(photos + QDir::separator() + "a.jpg");
    options.settings().setOutputDirectory(outputs);
    options.settings().setUseInputDir(0);
    options.open();

    QString openedAt;
    // This records the folder the chooser opens at, then cancels.
    const auto cancelAndNote = [&openedAt](frmDirSelect *chooser) {
        openedAt = chooser->path();
        chooser->reject();
    };
    whenModalDialogOpens<frmDirSelect>(cancelAndNote);
    options.button("cmdBrowse(0)")->click();
    // With useInputDir off, the chooser starts at the output directory.
    QCOMPARE(openedAt, outputs);

    // Outputs beside the input: the input's folder.
    options.checkBox("chkUseInputDir")->click();
    whenModalDialogOpens<frmDirSelect>(cancelAndNote);
    options.button("cmdBrowse(0)")->click();
    QCOMPARE(openedAt, photos);
}

void FrmOptionsTest::typedThresholdsAndRadiiMoveTheirBars()
{
    OptionsUnderTest options;
    options.open();
    options.dialog->show();
    auto *hotEntry = options.control<QSpinBox>("txtValue(0)");
    // Selecting all first makes the typed digits replace the value instead of adding to it, so
    // "77" moves the hot threshold bar to 77.
    hotEntry->selectAll();
    QTest::keyClicks(hotEntry, "77");
    QCOMPARE(options.bar("hsbThreshold(0)")->value(), 77);

    // A digit that would leave the bar's range (1 to 10) is refused.
    auto *fixEntry = options.control<QSpinBox>("txtValue(4)");
    fixEntry->selectAll();
    QTest::keyClicks(fixEntry, "99");
    // Tab leaves the box, and the fix radius bar ends at 9 from the first digit alone.
    QTest::keyClick(fixEntry, Qt::Key_Tab);
    QCOMPARE(options.bar("hsbRadius(1)")->value(), 9);

    // Moving the very hot threshold bar updates its value box.
    options.bar("hsbThreshold(2)")->setValue(61);
    QCOMPARE(options.valueText(2), QString("61"));
    options.pressOk();
    // OK stores both the typed and the moved values.
    QCOMPARE(options.settings().hotThreshold(), 77);
    QCOMPARE(options.settings().veryHotThreshold(), 61);
    QCOMPARE(options.settings().fixRadius(), 9);
}

QTEST_MAIN(FrmOptionsTest)
#include "frm_options_tests.moc"
