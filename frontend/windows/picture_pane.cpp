/*
 * Decodes a picture file into a PictureBox and draws it at the box's zoom, while PaneFrame turns
 * the pane's mouse, wheel and drag events into signals. The box ignores the mouse, so presses,
 * moves and wheel turns over the picture reach the frame, which reports positions in its own
 * coordinates. loadPicture and setZoom both size the box by zoomedSize. paintEvent draws the box's
 * own picture or, after showOtherPicture, the other box's, from a smoothed copy cached in m_scaled
 * below 100%. Drags are accepted only as copies, by the same acceptsData rule at enter, move and
 * drop.
 */
#include "windows/picture_pane.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    // Every mouse event falls through to the frame below, which emits the signals the window
    // handles.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The box does not promise to paint each of its pixels, so where paintEvent draws nothing,
    // such as beyond a smaller picture shown from the other pane, what lies behind stays visible.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

namespace {

// Qt's reader refuses pictures above 128 MB by default, which today's 45 to 61 megapixel
// cameras exceed. The limit is raised to what this one picture needs (4 bytes a pixel), so the
// reader still refuses a header that claims an absurd size.
constexpr qint64 kLargestPictureBytes = qint64(4) * 65535 * 65535;

// Example: an 8000 x 6000 picture needs 192,000,000 bytes, 183 whole MiB, so the limit becomes 199
// MiB. An invalid size (a header that could not be read) or one above kLargestPictureBytes leaves
// the limit as it was.
void allowAllocationFor(const QSize &size)
{
    const qint64 bytes = qint64(4) * size.width() * size.height();
    if (size.isValid() && bytes <= kLargestPictureBytes)
        QImageReader::setAllocationLimit(int(bytes / (1024 * 1024)) + 16);
}

}  // namespace

bool PictureBox::loadPicture(const QString &path, int &errorNumber, QString &errorDescription)
{
    QImageReader reader(path);
    // Shown as stored, not turned by the Exif orientation: the cursor read-out then gives the
    // pixel coordinates that the engine and its pixel map files use.
    reader.setAutoTransform(false);
    // The allocation limit is shared by every QImageReader, so it is put back right after this one
    // read, whether the read succeeded or failed.
    const int previousLimit = QImageReader::allocationLimit();
    allowAllocationFor(reader.size());
    QImage image = reader.read();
    QImageReader::setAllocationLimit(previousLimit);
    // The failure path returns before m_picture changes, so the box keeps its previous picture and
    // size.
    if (image.isNull()) {
        errorNumber = static_cast<int>(reader.error());
        errorDescription = reader.errorString();
        return false;
    }
    m_picture = std::move(image);
    // QPainter draws an image at its size divided by this ratio, so any other value would break
    // the match between the box's size, picturePoint and the picture's pixels.
    m_picture.setDevicePixelRatio(1.0);
    resize(zoomedSize(m_picture.size()));
    update();
    return true;
}

void PictureBox::clearPicture()
{
    m_picture = QImage();
    m_scaled = QImage();
    resize(0, 0);
}

void PictureBox::showOtherPicture(const PictureBox *other, bool shown)
{
    // The other picture is used only when asked for and when that box holds one; an unchanged
    // choice skips the repaint. The box keeps its own size, so the other picture is cut to it.
    const PictureBox *wanted = shown && other && other->hasPicture() ? other : nullptr;
    if (wanted == m_otherShown)
        return;
    m_otherShown = wanted;
    update();
}

void PictureBox::setZoom(double zoom)
{
    m_zoom = zoom;
    resize(zoomedSize(m_picture.size()));
    update();
}

QSize PictureBox::zoomedSize(const QSize &pictureSize) const
{
    // Each side rounds to the nearest pixel and is at least 1: 4000 x 3000 at 0.25 gives 1000 x
    // 750, and 3 pixels at 0.1 give 1, not 0.
    if (pictureSize.isEmpty())
        return QSize(0, 0);
    return QSize(std::max(1, int(std::lround(pictureSize.width() * m_zoom))),
                 std::max(1, int(std::lround(pictureSize.height() * m_zoom))));
}

QPoint PictureBox::picturePoint(const QPoint &position) const
{
    // Floor rather than truncation keeps points left of or above the box negative: at zoom 4, x =
    // 7 gives 1 and x = -1 gives -1, not 0.
    return QPoint(int(std::floor(position.x() / m_zoom)), int(std::floor(position.y() / m_zoom)));
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    const QImage &shown = m_otherShown ? m_otherShown->picture() : m_picture;
    if (shown.isNull())
        return;
    QPainter painter(this);
    if (m_zoom == 1.0) {
        painter.drawImage(event->rect().topLeft(), shown, event->rect());
        return;
    }
    // Below 100% the picture is smoothed once per zoom and picture, then drawn as it is;
    // above it, only the exposed part is scaled, and each pixel stays a sharp square.
    if (m_zoom < 1.0) {
        const QSize scaledSize = zoomedSize(shown.size());
        // The copy is rebuilt when the shown picture (by cacheKey) or the zoomed size changes, so
        // switching panes or zooming rescales once, not on every paint.
        if (m_scaled.isNull() || m_scaledFrom != shown.cacheKey() || m_scaled.size() != scaledSize) {
            m_scaled = shown.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaledFrom = shown.cacheKey();
        }
        painter.drawImage(event->rect().topLeft(), m_scaled, event->rect());
        return;
    }
    const QRectF target = event->rect();
    // The exposed area is mapped back to picture pixels, widened to whole pixels and cut to the
    // picture. At zoom 3 the area (10,10,5,5) gives source (3,3,2,2), drawn at (9,9,6,6), so
    // partly exposed pixels are drawn whole.
    const QRect source =
        QRectF(target.x() / m_zoom, target.y() / m_zoom, target.width() / m_zoom, target.height() / m_zoom)
            .toAlignedRect()
            .intersected(shown.rect());
    painter.drawImage(
        QRectF(source.x() * m_zoom, source.y() * m_zoom, source.width() * m_zoom, source.height() * m_zoom), shown,
        source);
}

PaneFrame::PaneFrame(Accepts accepts, QWidget *parent) : QFrame(parent), m_accepts(accepts)
{
    setAcceptDrops(true);
    // Without tracking, moves with no button held would not reach mouseMoveEvent.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

QString firstDroppedFile(const QMimeData *data)
{
    // Only the first local file counts; remote URLs are skipped, and data without URLs gives an
    // empty string.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

bool PaneFrame::acceptsData(const QMimeData *data) const
{
    // A local file is taken in both modes; plain text only in FilesOrText.
    if (!firstDroppedFile(data).isEmpty())
        return true;
    return m_accepts == Accepts::FilesOrText && data->hasText();
}

void PaneFrame::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMovedOver(event->position().toPoint(), event->buttons(), event->modifiers());
}

void PaneFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit mousePressed(event->position().toPoint());
    QFrame::mousePressEvent(event);
}

void PaneFrame::wheelEvent(QWheelEvent *event)
{
    emit wheelTurned(event->angleDelta(), event->modifiers(), event->position().toPoint());
    // Accepting keeps the wheel turn from going on to parent widgets, so only the window's handler
    // acts on it.
    event->accept();
}

template <typename DragEvent>
void PaneFrame::offerCopy(DragEvent *event)
{
    // Both the data rule and the source's consent to copying are needed; the action is set to copy
    // so the drop is never treated as a move.
    if (acceptsData(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PaneFrame::dragEnterEvent(QDragEnterEvent *event)
{
    offerCopy(event);
}

void PaneFrame::dragMoveEvent(QDragMoveEvent *event)
{
    offerCopy(event);
}

void PaneFrame::dropEvent(QDropEvent *event)
{
    if (!acceptsData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit dataDropped(event->mimeData());
}
