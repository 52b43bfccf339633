// The main window's view of the pictures: zoom, panning by dragging, the mouse wheel, the
// before/after key and the walk over the repaired spots.
#include "windows/form1.h"

#include "settings/fleckfix_settings.h"
#include "windows/picture_pane.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The zooms that Zoom In and Zoom Out step through.
constexpr std::array kZoomSteps = {0.02, 0.05, 0.1, 0.125, 0.1667, 0.25, 0.3333, 0.5,  0.6667,
                                   1.0,  1.5,  2.0, 3.0,   4.0,    6.0,  8.0,    12.0, 16.0};
// Pixels one notch of the wheel scrolls.
constexpr int kWheelStep = 60;
constexpr int kWheelNotch = 120;

// How much picture there is to scroll in a pane, per direction.
QSize scrollRoom(const ImagePane &pane)
{
    return (pane.viewer->size() - pane.container->size()).expandedTo(QSize(0, 0));
}

QPoint scrollOffset(const ImagePane &pane)
{
    return -pane.viewer->pos();
}

}  // namespace

double Form1::zoom() const
{
    return m_input.viewer->zoom();
}

double Form1::fitZoom() const
{
    const ImagePane &pane = m_input.viewer->hasPicture() ? m_input : m_output;
    const QSize picture = pane.viewer->picture().size();
    const QSize room = pane.container->size();
    if (picture.isEmpty() || room.isEmpty())
        return 1.0;
    const double fit = std::min(double(room.width()) / picture.width(), double(room.height()) / picture.height());
    return std::clamp(fit, kSmallestZoom, 1.0);
}

void Form1::updateFitZoom()
{
    const double wanted = m_zoomToFit ? fitZoom() : m_fixedZoom;
    for (ImagePane *pane : {&m_input, &m_output})
        if (pane->viewer->zoom() != wanted)
            pane->viewer->setZoom(wanted);
}

void Form1::applyZoom(double zoom, const QPoint &anchor)
{
    const double oldZoom = this->zoom();
    const QPoint paneAnchor = anchor.x() < 0 ? QRect(QPoint(), m_input.container->size()).center() : anchor;
    // The picture point under the anchor, in each pane, before the change.
    const QPointF inputPoint = QPointF(scrollOffset(m_input) + paneAnchor) / oldZoom;
    const QPointF outputPoint = QPointF(scrollOffset(m_output) + paneAnchor) / oldZoom;
    for (ImagePane *pane : {&m_input, &m_output})
        pane->viewer->setZoom(zoom);
    const auto place = [&](ImagePane &pane, const QPointF &point) {
        if (!pane.imageShown)
            return;
        const QPoint offset = (point * zoom).toPoint() - paneAnchor;
        setScrollRange(pane, Qt::Horizontal, offset.x());
        setScrollRange(pane, Qt::Vertical, offset.y());
    };
    place(m_output, outputPoint);
    place(m_input, inputPoint);
    StatusBar1->showMessage(QString("Zoom %1%").arg(std::lround(zoom * 100)), 2000);
}

void Form1::zoomFit()
{
    m_zoomToFit = true;
    applyZoom(fitZoom(), QPoint(-1, -1));
}

void Form1::zoomActualSize()
{
    setFixedZoom(1.0);
}

void Form1::setFixedZoom(double zoom, const QPoint &anchor)
{
    m_zoomToFit = false;
    m_fixedZoom = std::clamp(zoom, kSmallestZoom, kLargestZoom);
    applyZoom(m_fixedZoom, anchor);
}

void Form1::zoomIn()
{
    const double now = zoom();
    const auto next =
        std::find_if(kZoomSteps.begin(), kZoomSteps.end(), [now](double step) { return step > now * 1.001; });
    setFixedZoom(next == kZoomSteps.end() ? kLargestZoom : *next);
}

void Form1::zoomOut()
{
    const double now = zoom();
    const auto next =
        std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(), [now](double step) { return step < now * 0.999; });
    setFixedZoom(next == kZoomSteps.rend() ? kSmallestZoom : *next);
}

void Form1::showNextRepairedSpot()
{
    if (m_repairedSpots.isEmpty()) {
        StatusBar1->showMessage(m_output.imageShown ? "No repaired spots in this output" : "No output to look at",
                                3000);
        return;
    }
    // Repairs are a few pixels wide: they are looked at at full size at least.
    if (zoom() < 1.0)
        setFixedZoom(1.0);
    const qsizetype index = m_nextSpot % m_repairedSpots.size();
    m_nextSpot = index + 1;
    const QPoint centre = (QPointF(m_repairedSpots[index]) * zoom()).toPoint();
    for (ImagePane *pane : {&m_input, &m_output}) {
        if (!pane->imageShown)
            continue;
        const QPoint half(pane->container->width() / 2, pane->container->height() / 2);
        setScrollRange(*pane, Qt::Horizontal, centre.x() - half.x());
        setScrollRange(*pane, Qt::Vertical, centre.y() - half.y());
    }
    StatusBar1->showMessage(QString("Repaired spot %1 of %2 at %3x%4")
                                .arg(index + 1)
                                .arg(m_repairedSpots.size())
                                .arg(m_repairedSpots[index].x())
                                .arg(m_repairedSpots[index].y()),
                            5000);
}

void Form1::showInputInOutputPane(bool shown)
{
    m_output.viewer->showOtherPicture(m_input.viewer, shown);
}

// Space, held, shows the input in the output pane; not while a text box takes typing.
bool Form1::handleCompareKey(const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier)
        return false;
    if (qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        return false;
    if (!event->isAutoRepeat())
        showInputInOutputPane(event->type() == QEvent::KeyPress);
    return true;
}

void Form1::startPan(ImagePane &pane, const QPoint &position)
{
    m_panOrigin = position;
    m_panStartOffset = scrollOffset(pane);
}

// A left-button drag pans a picture larger than its pane. From the output pane, a drag with
// Shift, or of a picture with nothing to pan, carries the output file out instead.
void Form1::dragInPane(ImagePane &pane, const QPoint &position, Qt::MouseButtons buttons,
                       Qt::KeyboardModifiers modifiers)
{
    if (!(buttons & Qt::LeftButton))
        return;
    const QSize room = scrollRoom(pane);
    const bool canPan = pane.imageShown && (room.width() > 0 || room.height() > 0);
    if (&pane == &m_output && (!canPan || (modifiers & Qt::ShiftModifier))) {
        startOutputDrag();
        return;
    }
    if (!pane.imageShown)
        return;
    const QPoint target = m_panStartOffset - (position - m_panOrigin);
    if (pane.hScroll->isEnabled())
        pane.hScroll->setValue(target.x());
    if (pane.vScroll->isEnabled())
        pane.vScroll->setValue(target.y());
}

// The wheel scrolls (with Shift, or a sideways wheel, across); with Ctrl it zooms about the
// pointer.
void Form1::turnWheel(ImagePane &pane, const QPoint &angleDelta, Qt::KeyboardModifiers modifiers,
                      const QPoint &position)
{
    if (modifiers & Qt::ControlModifier) {
        if (angleDelta.y() > 0)
            setFixedZoom(std::min(zoom() * 1.25, kLargestZoom), position);
        else if (angleDelta.y() < 0)
            setFixedZoom(std::max(zoom() / 1.25, kSmallestZoom), position);
        return;
    }
    const bool across = (modifiers & Qt::ShiftModifier) || angleDelta.x() != 0;
    const int turn = across && angleDelta.x() != 0 ? angleDelta.x() : angleDelta.y();
    QScrollBar *bar = across ? pane.hScroll : pane.vScroll;
    if (bar->isEnabled())
        bar->setValue(bar->value() - turn * kWheelStep / kWheelNotch);
}

void Form1::mnuViewZoomFit_Click()
{
    zoomFit();
}

void Form1::mnuViewZoomActual_Click()
{
    zoomActualSize();
}

void Form1::mnuViewZoomIn_Click()
{
    zoomIn();
}

void Form1::mnuViewZoomOut_Click()
{
    zoomOut();
}

void Form1::mnuViewNextSpot_Click()
{
    showNextRepairedSpot();
}
