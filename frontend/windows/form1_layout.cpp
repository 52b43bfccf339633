// The main window's panes: layout of the three view modes, scroll ranges, scrolling, locked
// scrolling, keyboard scrolling, the cursor read-out and drag and drop.
#include "windows/form1.h"

#include "settings/fleckfix_settings.h"
#include "util/message_box.h"
#include "windows/hour_glass.h"
#include "windows/message_window.h"
#include "windows/picture_pane.h"
#include "windows/repaired_spots.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The number and text of a layout error, shown with the stage at which it happened.
constexpr int kInvalidSizeError = 380;
const char *const kInvalidSizeText = "Invalid property value";

// A size that a window element cannot take; the layout is then given up and restarted at a size
// that fits.
void requireSize(int length)
{
    if (length < 0)
        throw std::range_error(kInvalidSizeText);
}

void setLeft(QWidget *widget, int left)
{
    widget->move(left, widget->y());
}
void setTop(QWidget *widget, int top)
{
    widget->move(widget->x(), top);
}

void setWidth(QWidget *widget, int width)
{
    requireSize(width);
    widget->resize(width, widget->height());
}

void setHeight(QWidget *widget, int height)
{
    requireSize(height);
    widget->resize(widget->width(), height);
}

struct BarState {
    int maximum;
    int position;
};

BarState stateOf(const QScrollBar *bar)
{
    return {bar->maximum(), bar->value()};
}

// Gives `bar` the position that stands in the same proportion to its new range as `old` did to
// the old one: the fraction in single precision, the product rounded half to even.
void keepProportion(QScrollBar *bar, const BarState &old)
{
    if (old.maximum <= 0)
        return;
    const float fraction = static_cast<float>(old.position) / static_cast<float>(old.maximum);
    const float position = fraction * static_cast<float>(bar->maximum());
    bar->setValue(static_cast<int>(std::nearbyint(position)));
}

// A dropped text names a file either as a path or, from file managers, as a file URL.
QString pathFromDroppedText(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed);
    if (url.isLocalFile())
        return url.toLocalFile();
    return trimmed;
}

}  // namespace

void Form1::dockBars()
{
    const int width = m_clientArea->width();
    Toolbar1->setGeometry(0, 0, width, toolBarHeight);
    StatusBar1->setGeometry(0, m_clientArea->height() - statusBarHeight, width, statusBarHeight);
}

void Form1::repositionElements(int mode)
{
    QScrollBar *const h1 = m_input.hScroll;
    QScrollBar *const v1 = m_input.vScroll;
    QScrollBar *const h2 = m_output.hScroll;
    QScrollBar *const v2 = m_output.vScroll;
    QWidget *const c1 = m_input.container;
    QWidget *const c2 = m_output.container;
    const BarState oldH1 = stateOf(h1), oldV1 = stateOf(v1);
    const BarState oldH2 = stateOf(h2), oldV2 = stateOf(v2);

    const int W = m_clientArea->width();
    const int H = m_clientArea->height();
    const int T = toolBarHeight;
    const int S = statusBarHeight;
    if (isMinimized() || H < 100)
        return;
    if (mode != ViewBoth && mode != ViewInput && mode != ViewOutput)
        mode = ViewBoth;

    int stage = 0;
    try {
        showImagePane(InputPane, false);
        showImagePane(OutputPane, false);

        stage = 5;
        int M = 0;
        if (mySettings->showMessageWindow() != 0) {
            M = static_cast<int>(std::nearbyint(0.2 * H));
            setHeight(Text1, M);
            Text1->setVisible(true);
        } else {
            setHeight(Text1, 0);
            Text1->setVisible(false);
        }
        stage = 10;
        Text1->setGeometry(0, H - S - Text1->height(), W, Text1->height());

        stage = 15;
        if (mode == ViewBoth)
            setLeft(v1, W / 2 - v1->width());
        else if (mode == ViewInput)
            setLeft(v1, W - v1->width());
        stage = 20;
        setTop(v1, T);
        stage = 25;
        setHeight(v1, H - h1->height() - T - S - M);
        stage = 30;
        setTop(h1, H - h1->height() - S - M);
        stage = 35;
        setLeft(h1, 0);
        stage = 40;
        setWidth(h1, v1->x());
        setTop(c1, v1->y());
        setLeft(c1, 0);
        stage = 45;
        setHeight(c1, v1->height());
        stage = 50;
        setWidth(c1, h1->width());
        stage = 55;
        updateFitZoom();
        if (m_input.imageShown) {
            setScrollRange(m_input, Qt::Horizontal, 0);
            setScrollRange(m_input, Qt::Vertical, 0);
        }

        stage = 60;
        if (mode == ViewBoth)
            setWidth(h2, W / 2 - v2->width());
        else if (mode == ViewOutput)
            setWidth(h2, W - v2->width());
        stage = 65;
        setTop(v2, T);
        setLeft(v2, W - v2->width());
        stage = 70;
        setHeight(v2, H - h2->height() - T - S - M);
        stage = 75;
        setTop(h2, H - h2->height() - S - M);
        stage = 80;
        setLeft(h2, W - h2->width() - v2->width());
        stage = 85;
        setTop(c2, v2->y());
        setLeft(c2, h2->x());
        stage = 90;
        setHeight(c2, v2->height());
        stage = 95;
        setWidth(c2, h2->width());
        stage = 100;
        if (m_output.imageShown) {
            setScrollRange(m_output, Qt::Horizontal, 0);
            setScrollRange(m_output, Qt::Vertical, 0);
        }

        // Mode 0 leaves the positions where the ranges put them; a single pane keeps its place
        // in proportion to its new range.
        if (mode == ViewBoth) {
            showImagePane(OutputPane, true);
            showImagePane(InputPane, true);
        } else if (mode == ViewInput) {
            keepProportion(h1, oldH1);
            keepProportion(v1, oldV1);
            showImagePane(InputPane, true);
            showImagePane(OutputPane, false);
        } else {
            keepProportion(h2, oldH2);
            keepProportion(v2, oldV2);
            showImagePane(OutputPane, true);
            showImagePane(InputPane, false);
        }

        stage = 105;
        sizeStatusPanels();
        stage = 115;
        m_viewMode = mode;
    } catch (const std::exception &error) {
        recoverFromLayoutError(stage, QString::fromLatin1(error.what()));
    }
}

void Form1::recoverFromLayoutError(int stage, const QString &description)
{
    // The window system may report the failed size once more after the window has been resized
    // below; that repeat is not the user's doing and is not reported again.
    if (m_clientArea->size() != m_failedLayoutSize) {
        m_failedLayoutSize = m_clientArea->size();
        showMessage(description + "\nx = " + QString::number(stage),
                    "Reposition Elements: " + QString::number(kInvalidSizeError));
    }
    // Half the screen is always large enough for a layout, so this resize lays out once more
    // and succeeds.
    setWindowState(Qt::WindowNoState);
    const QSize screen = this->screen()->availableSize();
    resize(screen.width() / 2, screen.height() / 2);
    showImagePane(BothPanes, true);
}

// Panels 2 to 4 are as wide as their text needs, at least their first width; panel 1 takes the
// rest of the bar, at least 350 pixels.
void Form1::sizeStatusPanels()
{
    const int kFirstWidths[4] = {0, 67, 67, 300};
    int otherPanels = m_progressBar->isVisible() ? m_progressBar->width() : 0;
    for (int i = 1; i < 4; ++i) {
        QLabel *panel = statusPanels[i];
        const int textWidth =
            panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth() + 2 * panel->margin() + 8;
        panel->setFixedWidth(std::max(kFirstWidths[i], textWidth));
        otherPanels += panel->width();
    }
    const int width = m_clientArea->width();
    statusPanels[0]->setFixedWidth(width - otherPanels > 350 ? width - otherPanels : 350);
}

void Form1::setStatusPanelText(int panel, const QString &text)
{
    statusPanels[panel]->setText(text);
    sizeStatusPanels();
}

void Form1::showImagePane(int which, bool visible)
{
    const auto setPane = [visible](ImagePane &pane) {
        pane.vScroll->setVisible(visible);
        pane.hScroll->setVisible(visible);
        pane.container->setVisible(visible);
        pane.viewer->setVisible(visible);
    };
    if (which == InputPane || which == BothPanes)
        setPane(m_input);
    if (which == OutputPane || which == BothPanes)
        setPane(m_output);
}

void Form1::setScrollRange(ImagePane &pane, Qt::Orientation orientation, int startPosition)
{
    const bool horizontal = orientation == Qt::Horizontal;
    QScrollBar *bar = horizontal ? pane.hScroll : pane.vScroll;
    const int pictureSize = horizontal ? pane.viewer->width() : pane.viewer->height();
    const int paneSize = horizontal ? pane.container->width() : pane.container->height();
    if (pictureSize <= paneSize) {
        // A picture that fits is shown from its corner, whatever offset the bar still holds.
        bar->setEnabled(false);
        movePicture(pane, orientation, 0);
        return;
    }
    const int maximum = pictureSize - paneSize;
    bar->setRange(0, maximum);
    // A range of 1 or 2 pixels would give a large step of 0, which a bar cannot take.
    bar->setPageStep(std::max(1, maximum / 3));
    bar->setSingleStep(maximum / 80 + 1);
    movePicture(pane, orientation, 0);
    bar->setValue(startPosition);
    // The bar may have held that value already and then says nothing.
    movePicture(pane, orientation, bar->value());
    bar->setEnabled(true);
}

// The offset is kept within the picture, so that the picture always covers the pane from its
// corner on, or, when it fits, is wholly in view.
void Form1::movePicture(ImagePane &pane, Qt::Orientation orientation, int position)
{
    const bool horizontal = orientation == Qt::Horizontal;
    const int pictureSize = horizontal ? pane.viewer->width() : pane.viewer->height();
    const int paneSize = horizontal ? pane.container->width() : pane.container->height();
    const int offset = std::clamp(position, 0, std::max(0, pictureSize - paneSize));
    if (horizontal)
        pane.viewer->move(-offset, pane.viewer->y());
    else
        pane.viewer->move(pane.viewer->x(), -offset);
}

void Form1::HScroll1_Change(int position)
{
    movePicture(m_input, Qt::Horizontal, position);
    synchronizeScrollBar(m_input.hScroll, m_output.hScroll, Qt::Horizontal);
}

void Form1::VScroll1_Change(int position)
{
    movePicture(m_input, Qt::Vertical, position);
    synchronizeScrollBar(m_input.vScroll, m_output.vScroll, Qt::Vertical);
}

void Form1::HScroll2_Change(int position)
{
    movePicture(m_output, Qt::Horizontal, position);
    synchronizeScrollBar(m_output.hScroll, m_input.hScroll, Qt::Horizontal);
}

void Form1::VScroll2_Change(int position)
{
    movePicture(m_output, Qt::Vertical, position);
    synchronizeScrollBar(m_output.vScroll, m_input.vScroll, Qt::Vertical);
}

// With locked scroll bars the matching bar of the other pane takes the same pixel offset; its
// own change then finds both equal and stops.
void Form1::synchronizeScrollBar(QScrollBar *moved, QScrollBar *other, Qt::Orientation orientation)
{
    if (mySettings->lockScrollbars() == 0 || other->value() == moved->value())
        return;
    if (moved->value() >= other->minimum() && moved->value() <= other->maximum()) {
        other->setValue(moved->value());
        return;
    }
    // Pictures of different sizes: the other bar cannot go that far.
    const bool horizontal = orientation == Qt::Horizontal;
    const QString kind = horizontal ? "HScroll" : "VScroll";
    QScrollBar *const inputBar = horizontal ? m_input.hScroll : m_input.vScroll;
    QScrollBar *const outputBar = horizontal ? m_output.hScroll : m_output.vScroll;
    const QString otherName = kind + (other == outputBar ? "2" : "1");
    showMessage("Error synchronizing " + otherName + "\n" + (horizontal ? "Hscroll1=" : "Vscroll1=") +
                    QString::number(inputBar->value()) + kind + "2=" + QString::number(outputBar->value()),
                "Error");
}

bool Form1::handleScrollKey(const QKeyEvent *event)
{
    QScrollBar *const horizontal = m_input.hScroll;
    QScrollBar *const vertical = m_input.vScroll;
    const auto stepBack = [](QScrollBar *bar, int step) { bar->setValue(std::max(bar->value() - step, 0)); };
    const auto stepOn = [](QScrollBar *bar, int step) { bar->setValue(std::min(bar->value() + step, bar->maximum())); };
    switch (event->key()) {
    case Qt::Key_PageUp: stepBack(vertical, vertical->pageStep()); return true;
    case Qt::Key_PageDown: stepOn(vertical, vertical->pageStep()); return true;
    case Qt::Key_Home: stepBack(horizontal, horizontal->pageStep()); return true;
    case Qt::Key_End: stepOn(horizontal, horizontal->pageStep()); return true;
    case Qt::Key_Left: stepBack(horizontal, horizontal->singleStep()); return true;
    case Qt::Key_Right: stepOn(horizontal, horizontal->singleStep()); return true;
    case Qt::Key_Up: stepBack(vertical, vertical->singleStep()); return true;
    case Qt::Key_Down: stepOn(vertical, vertical->singleStep()); return true;
    default: return false;
    }
}

void Form1::showCursorPosition(const ImagePane &pane, const QPoint &position)
{
    const QPoint point = pane.viewer->picturePoint(position - pane.viewer->pos());
    setStatusPanelText(2, QString::number(point.x()) + "x" + QString::number(point.y()));
}

std::unique_ptr<QMimeData> Form1::outputDragData() const
{
    auto data = std::make_unique<QMimeData>();
    if (!m_lastFixedFile.isEmpty()) {
        data->setText(m_lastFixedFile);
        // File managers and other programs take a file from its URL.
        data->setUrls({QUrl::fromLocalFile(QFileInfo(m_lastFixedFile).absoluteFilePath())});
    }
    return data;
}

void Form1::startOutputDrag()
{
    if (m_lastFixedFile.isEmpty())
        return;
    auto *drag = new QDrag(m_output.container);
    drag->setMimeData(outputDragData().release());
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

// Drops are handled after the drag has finished, so that an error message does not stop the
// drag's source waiting for its answer.
void Form1::dropOnInputPane(const QMimeData *data)
{
    const QString file = firstDroppedFile(data);
    const QString textPath = data->hasText() ? pathFromDroppedText(data->text()) : QString();
    QTimer::singleShot(0, this, [this, file, textPath] {
        if (!file.isEmpty())
            showInputImage(file);
        // File managers offer a file both as a list and as text: show it once.
        if (!textPath.isEmpty() && textPath != file)
            showInputImage(textPath);
    });
}

void Form1::dropOnOutputPane(const QMimeData *data)
{
    const QString file = firstDroppedFile(data);
    if (file.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, file] { showInputImage(file); });
}

bool Form1::showInputImage(const QString &path)
{
    int errorNumber = 0;
    QString errorDescription;
    {
        cHourGlass wait;
        QCoreApplication::processEvents();
        if (m_input.viewer->loadPicture(path, errorNumber, errorDescription)) {
            m_input.imageShown = true;
            m_input.container->setToolTip("Input Image: " + path);
            mySettings->setInputFile(path);
            clearOutputImage();
            setWindowTitle(QFileInfo(path).fileName() + " - Fleckdesk");
            QCoreApplication::processEvents();
            updateFitZoom();
            setScrollRange(m_input, Qt::Horizontal, 0);
            setScrollRange(m_input, Qt::Vertical, 0);
            updateStatusBar();
            return true;
        }
    }
    showMessage("Error displaying input file\n" + errorDescription, "Error " + QString::number(errorNumber));
    return false;
}

void Form1::showOutputImage(const QString &path)
{
    int errorNumber = 0;
    QString errorDescription;
    if (!m_output.viewer->loadPicture(path, errorNumber, errorDescription)) {
        setScrollRange(m_output, Qt::Horizontal, 0);
        setScrollRange(m_output, Qt::Vertical, 0);
        showMessage("Error loading output image:\n" + errorDescription, "Error #" + QString::number(errorNumber));
        return;
    }
    m_lastFixedFile = path;
    m_output.imageShown = true;
    m_output.container->setToolTip("Output Image: " + path);
    m_repairedSpots = findRepairedSpots(m_input.viewer->picture(), m_output.viewer->picture());
    m_nextSpot = 0;
    updateFitZoom();
    setScrollRange(m_output, Qt::Horizontal, 0);
    setScrollRange(m_output, Qt::Vertical, 0);
}

// The empty pane's bars go back to their first range, so that with locked scroll bars they follow
// the next input freely instead of refusing positions that only the old output set limits to.
void Form1::clearOutputImage()
{
    m_output.viewer->clearPicture();
    m_output.viewer->showOtherPicture(nullptr, false);
    m_repairedSpots.clear();
    m_nextSpot = 0;
    m_output.viewer->move(0, 0);
    for (QScrollBar *bar : {m_output.hScroll, m_output.vScroll}) {
        const QSignalBlocker quiet(bar);
        bar->setRange(0, kDefaultScrollMaximum);
        bar->setValue(0);
        bar->setEnabled(false);
    }
    m_lastFixedFile.clear();
    m_output.container->setToolTip(m_output.tooltip);
}
