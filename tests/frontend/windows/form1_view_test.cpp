// The main window's view of its pictures: pictures that always stay in view, zoom shared by the
// panes, panning and the wheel, the before/after key, the walk over the repaired spots, very large
// photographs and the window's first size and kept place.

#include "window_test_support.h"

#include "settings/fleckfix_settings.h"

#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

// Each private slot is one QTest case, and each case builds its own window on a fresh temporary
// folder.
class Form1ViewTest : public QObject {
    Q_OBJECT

private slots:
    void smallerPhotoAfterAScrolledOneIsInView();
    void offsetsAreClampedWhenThePaneGrows();
    void lockedBarsDoNotPushASmallerPictureOutOfView();

    void fitShowsALargePictureWholeInBothPanes();
    void lockedPanesZoomAndScrollTogether();
    void wheelScrollsCtrlWheelZoomsAndDraggingPans();
    void spaceShowsTheInputInTheOutputPaneWhileHeld();
    void nextRepairedSpotCentresBothPanesOnEachSpotInTurn();

    void photoAbove40MegapixelsLoads();
    void firstStartTakesAGoodPartOfTheScreenAndThePlaceIsKept();
};

namespace {

QPoint offsetOf(const WindowUnderTest &window, const char *viewer)
{
    // A viewer sits at minus the scroll offset inside its container, so negating its position
    // gives the offset in picture pixels.
    return -window.widget(viewer)->pos();
}

// The picture `size` with `changes` painted over a copy: the pair a repair leaves.
QImage plainPicture(const QSize &size, const QColor &colour = QColor(60, 60, 60))
{
    // An opaque RGB32 image filled with one colour, which the default grey keeps the same
    // everywhere.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QString savePicture(const QImage &image, const QString &folder, const QString &name)
{
    const QString path = folder + "/" + name;
    // qFatal stops the whole run, so no case goes on to use a file that was not written.
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void sendWheel(QWidget *target, const QPoint &position, const QPoint &angle,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Only an angle delta is given, no pixel delta, no scroll phase and no inverted direction, so
    // the handler sees a plain mouse wheel.
    QWheelEvent wheel(position, target->mapToGlobal(position), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

}  // namespace

void Form1ViewTest::smallerPhotoAfterAScrolledOneIsInView()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.form->showInputImage(writePicture(window.folder.path(), "big.png", QSize(1500, 1000)));
    // Scrolling to the far corner of the 1500 x 1000 picture gives a positive offset that the next
    // picture must reset.
    window.bar("HScroll1")->setValue(window.bar("HScroll1")->maximum());
    window.bar("VScroll1")->setValue(window.bar("VScroll1")->maximum());
    QVERIFY(offsetOf(window, "Viewer1").x() > 0);

    window.form->showInputImage(writePicture(window.folder.path(), "small.png", QSize(100, 80)));
    // The 100 x 80 picture fits in the pane, so it is shown from its corner and wholly inside the
    // container.
    QCOMPARE(offsetOf(window, "Viewer1"), QPoint(0, 0));
    QVERIFY(window.widget("Container1")->rect().contains(window.widget("Viewer1")->geometry()));
}

void Form1ViewTest::offsetsAreClampedWhenThePaneGrows()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.form->showInputImage(writePicture(window.folder.path(), "in.png", QSize(500, 300)));
    window.form->showOutputImage(writePicture(window.folder.path(), "out.png", QSize(500, 300)));
    window.bar("HScroll1")->setValue(window.bar("HScroll1")->maximum());
    window.bar("VScroll1")->setValue(window.bar("VScroll1")->maximum());
    // At 600 x 400 the 500 x 300 pictures overflow the panes, so the output pane, which follows
    // through the lock, is scrolled too.
    QVERIFY(offsetOf(window, "Viewer2").x() > 0);

    // Both panes are now large enough: the pictures are shown whole, from their corner.
    window.showWithClientSize(QSize(1400, 900));
    for (const char *viewer : {"Viewer1", "Viewer2"})
        QCOMPARE(offsetOf(window, viewer), QPoint(0, 0));
    // At 1400 x 900 nothing overflows and the horizontal bar is disabled.
    QVERIFY(!window.bar("HScroll1")->isEnabled());

    // One pane alone, scrolled, then larger: the offset stays within the picture.
    window.showWithClientSize(QSize(400, 300));
    window.form->repositionElements(Form1::ViewInput);
    window.bar("HScroll1")->setValue(window.bar("HScroll1")->maximum());
    window.showWithClientSize(QSize(450, 300));
    // How far the picture can still scroll in the wider pane. The offset has to stay within it and
    // match the bar's value.
    const int room = window.widget("Viewer1")->width() - window.widget("Container1")->width();
    QVERIFY(offsetOf(window, "Viewer1").x() <= room);
    QCOMPARE(offsetOf(window, "Viewer1").x(), window.bar("HScroll1")->value());
}

void Form1ViewTest::lockedBarsDoNotPushASmallerPictureOutOfView()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.form->showInputImage(writePicture(window.folder.path(), "big.png", QSize(1500, 1000)));
    window.form->showOutputImage(writePicture(window.folder.path(), "small.png", QSize(120, 90)));
    // The bars are locked by default; the values fit the big input's range.
    window.bar("HScroll1")->setValue(400);
    window.bar("VScroll1")->setValue(300);
    QCOMPARE(offsetOf(window, "Viewer1"), QPoint(400, 300));
    // The 120 x 90 output fits inside its pane, so it stays at its corner instead of taking the
    // input's offsets.
    QCOMPARE(offsetOf(window, "Viewer2"), QPoint(0, 0));
}

void Form1ViewTest::fitShowsALargePictureWholeInBothPanes()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    const QString picture = writePicture(window.folder.path(), "in.png", QSize(1600, 1000));
    // Fit is turned on before loading, so each picture is fitted as it is shown.
    window.form->zoomFit();
    window.form->showInputImage(picture);
    window.form->showOutputImage(picture);

    QVERIFY(window.form->zoomToFit());
    QVERIFY(window.form->zoom() < 1.0);
    for (const char *pane : {"1", "2"}) {
        QWidget *viewer = window.widget(qPrintable(QString("Viewer") + pane));
        QWidget *container = window.widget(qPrintable(QString("Container") + pane));
        QVERIFY(container->rect().contains(viewer->geometry()));
        // Fitted, not merely smaller: one side fills the pane.
        QVERIFY(viewer->width() >= container->width() - 1 || viewer->height() >= container->height() - 1);
    }
    // The status bar and the cursor read-out count picture pixels, whatever the zoom.
    QCOMPARE(window.child<QLabel>("pnlDimensions")->text(), QString("1600x1000"));

    // Fitting follows the pane; a small picture is never enlarged.
    window.showWithClientSize(QSize(1000, 650));
    QVERIFY(window.widget("Container1")->rect().contains(window.widget("Viewer1")->geometry()));
    window.form->showInputImage(writePicture(window.folder.path(), "small.png", QSize(50, 40)));
    // Fitting shrinks large pictures only: the 50 x 40 picture stays at its own size.
    QCOMPARE(window.widget("Viewer1")->size(), QSize(50, 40));
}

void Form1ViewTest::lockedPanesZoomAndScrollTogether()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    const QString picture = writePicture(window.folder.path(), "in.png", QSize(1600, 1000));
    window.form->showInputImage(picture);
    window.form->showOutputImage(picture);

    window.form->zoomIn();
    // One step in from 1.0 gives 1.5, and both viewers grow to 1600 x 1000 times 1.5 = 2400 x
    // 1500.
    QCOMPARE(window.form->zoom(), 1.5);
    QCOMPARE(window.widget("Viewer1")->size(), QSize(2400, 1500));
    QCOMPARE(window.widget("Viewer2")->size(), QSize(2400, 1500));
    window.bar("HScroll1")->setValue(700);
    window.bar("VScroll2")->setValue(333);
    // The locked bars carry each axis from either pane, so both viewers end at (700, 333).
    QCOMPARE(offsetOf(window, "Viewer2"), QPoint(700, 333));
    QCOMPARE(offsetOf(window, "Viewer1"), QPoint(700, 333));

    window.form->zoomOut();
    window.form->zoomOut();
    // Two steps out from 1.5 land at 0.6667, and the locked panes keep matching offsets.
    QCOMPARE(window.form->zoom(), 0.6667);
    QCOMPARE(offsetOf(window, "Viewer1"), offsetOf(window, "Viewer2"));
    window.form->zoomActualSize();
    QCOMPARE(window.widget("Viewer2")->size(), QSize(1600, 1000));
    // Choosing actual size turns fit off and puts the viewers back at 1600 x 1000.
    QVERIFY(!window.form->zoomToFit());
}

void Form1ViewTest::wheelScrollsCtrlWheelZoomsAndDraggingPans()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    window.form->showInputImage(writePicture(window.folder.path(), "in.png", QSize(1600, 1000)));
    QWidget *pane = window.widget("Container1");

    sendWheel(pane, QPoint(20, 20), QPoint(0, -240));
    // An angle of -240, two notches toward the user, scrolls 120 pixels down.
    QCOMPARE(window.bar("VScroll1")->value(), 120);
    sendWheel(pane, QPoint(20, 20), QPoint(0, -120), Qt::ShiftModifier);
    // With Shift held, -120 scrolls 60 pixels across instead of down.
    QCOMPARE(window.bar("HScroll1")->value(), 60);

    // Dragging from (200, 200) to (150, 170) moves the pointer 50 left and 30 up, which scrolls
    // the picture 50 right and 30 down.
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    // The move reports the left button as held, which is what makes it a pan rather than a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 170), pane->mapToGlobal(QPointF(150, 170)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &move);
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, QPoint(150, 170));
    QCOMPARE(window.bar("HScroll1")->value(), 60 + 50);
    QCOMPARE(window.bar("VScroll1")->value(), 120 + 30);

    // Ctrl+wheel zooms about the pointer: the picture point under it stays there.
    const QPoint pointer(100, 100);
    const QPoint pictureBefore = offsetOf(window, "Viewer1") + pointer;
    sendWheel(pane, pointer, QPoint(0, 120), Qt::ControlModifier);
    // One notch away from the user with Ctrl held zooms from 1.0 to 1.25.
    QCOMPARE(window.form->zoom(), 1.25);
    const QPoint pictureAfter = offsetOf(window, "Viewer1") + pointer;
    // The point under the pointer after zooming, scaled back by 1.25, is within 2 pixels of the
    // point that was there before.
    QVERIFY((QPointF(pictureAfter) / 1.25 - QPointF(pictureBefore)).manhattanLength() <= 2);
}

void Form1ViewTest::spaceShowsTheInputInTheOutputPaneWhileHeld()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.activate();
    window.form->showInputImage(writePicture(window.folder.path(), "in.png", QSize(100, 80), QColor(200, 0, 0)));
    window.form->showOutputImage(writePicture(window.folder.path(), "out.png", QSize(100, 80), QColor(0, 0, 200)));
    // Reads the output viewer's rendered pixel at (10, 10): red while it shows the input, blue
    // while it shows the output.
    const auto outputColour = [&] { return window.widget("Viewer2")->grab().toImage().pixelColor(10, 10); };
    QCOMPARE(outputColour(), QColor(0, 0, 200));

    // The key goes where the user's key would go: to the focused control.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.form.get();
    QTest::keyPress(focus, Qt::Key_Space);
    // While Space is held, the output pane shows the input picture; releasing it brings the output
    // back.
    QCOMPARE(outputColour(), QColor(200, 0, 0));
    QTest::keyRelease(focus, Qt::Key_Space);
    QCOMPARE(outputColour(), QColor(0, 0, 200));
}

void Form1ViewTest::nextRepairedSpotCentresBothPanesOnEachSpotInTurn()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    const QImage input = plainPicture(QSize(2000, 1500));
    // The output starts as a copy of the input, so only the pixels set below differ.
    QImage output = input;
    output.setPixelColor(200, 300, Qt::white);  // one pixel
    for (int y = 999; y <= 1001; ++y)           // a 3x3 block
        for (int x = 999; x <= 1001; ++x)
            output.setPixelColor(x, y, Qt::white);
    // Pixels 3 apart count as one spot, centred at (1500 + 1503) / 2 = 1501.
    output.setPixelColor(1500, 400, Qt::white);  // two pixels close together
    output.setPixelColor(1503, 400, Qt::white);
    // A shift of 10 grey levels is not reported as a spot.
    output.setPixelColor(600, 600, QColor(70, 70, 70));  // a change saving could make
    // Fit is on before loading, and walking the spots switches it back to full size.
    window.form->zoomFit();
    window.form->showInputImage(savePicture(input, window.folder.path(), "in.png"));
    window.form->showOutputImage(savePicture(output, window.folder.path(), "out.png"));

    // The spots are listed by row, y = 300, 400 and 1000, with each one's centre pixel, so the 3 x
    // 3 block gives (1000, 1000).
    QCOMPARE(window.form->repairedSpots(), QList<QPoint>({QPoint(200, 300), QPoint(1501, 400), QPoint(1000, 1000)}));
    const QSize pane = window.widget("Container1")->size();
    for (const QPoint &spot : window.form->repairedSpots()) {
        window.form->showNextRepairedSpot();
        // Checked at full size, centred where the picture allows.
        QCOMPARE(window.form->zoom(), 1.0);
        const int room = 2000 - pane.width();
        // The spot is centred across, with the offset clamped to 0 at the left and to the picture
        // width less the pane at the right.
        QCOMPARE(offsetOf(window, "Viewer1").x(), std::clamp(spot.x() - pane.width() / 2, 0, room));
        // The output pane follows the input to the same offsets.
        QCOMPARE(offsetOf(window, "Viewer2"), offsetOf(window, "Viewer1"));
    }
    // After the last spot, the first comes again.
    window.form->showNextRepairedSpot();
    // After the last spot the walk wraps to the first, (200, 300), centred down where the picture
    // allows.
    QCOMPARE(offsetOf(window, "Viewer1").y(), std::max(0, 300 - pane.height() / 2));
}

void Form1ViewTest::photoAbove40MegapixelsLoads()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    const QSize size(7360, 5520);  // 40.6 megapixels, 162 MB decoded
    QString path = window.path("large.jpg");
    {
        QImageWriter writer(path, "jpeg");
        // Low quality keeps the file small on disk while the decoded size stays over 40
        // megapixels.
        writer.setQuality(20);
        QVERIFY(writer.write(plainPicture(size)));
    }
    window.form->zoomFit();
    // The load reports success and shows no message box.
    QVERIFY(window.form->showInputImage(path));
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(window.form->inputImageShown());
    QCOMPARE(window.child<QLabel>("pnlDimensions")->text(), QString("7360x5520"));
    QCOMPARE(window.child<QLabel>("pnlInputFile")->text(), path);
    QVERIFY(window.form->windowTitle().startsWith("large.jpg"));
}

void Form1ViewTest::firstStartTakesAGoodPartOfTheScreenAndThePlaceIsKept()
{
    // A scoped folder shared by both windows, so the second window reads what the first one kept.
    QTemporaryDir folder;
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    QRect kept;
    {
        Form1 first(folder.path());
        // A new window covers at least three quarters of the available screen on each axis, with 1
        // pixel allowed for rounding.
        QVERIFY(first.width() >= screen.width() * 3 / 4 - 1);
        QVERIFY(first.height() >= screen.height() * 3 / 4 - 1);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        first.resize(640, 480);
        first.repositionElements(Form1::ViewOutput);
        first.zoomActualSize();
        // Closing the first window keeps its size, view mode and zoom choice, and its geometry is
        // read after the close.
        first.close();
        kept = first.geometry();
    }
    // Built only after the first window has been destroyed, so it starts from the kept settings
    // alone.
    Form1 second(folder.path());
    QCOMPARE(second.size(), kept.size());
    QCOMPARE(second.viewMode(), int(Form1::ViewOutput));
    QVERIFY(!second.zoomToFit());
}

QTEST_MAIN(Form1ViewTest)
#include "form1_view_test.moc"
