#include "windows/picture_pane.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool PictureBox::loadPicture(const QString &path, int &errorNumber, QString &errorDescription)
{
    QImageReader reader(path);
    // Shown as stored, not turned by the Exif orientation: the cursor read-out then gives the
    // pixel coordinates that the engine and its pixel map files use.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        errorNumber = static_cast<int>(reader.error());
        errorDescription = reader.errorString();
        return false;
    }
    m_picture = QPixmap::fromImage(image);
    resize(m_picture.deviceIndependentSize().toSize());
    update();
    return true;
}

void PictureBox::clearPicture()
{
    m_picture = QPixmap();
    resize(0, 0);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

PaneFrame::PaneFrame(Accepts accepts, QWidget *parent)
    : QFrame(parent), m_accepts(accepts)
{
    setAcceptDrops(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

QString firstDroppedFile(const QMimeData *data)
{
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

bool PaneFrame::acceptsData(const QMimeData *data) const
{
    if (!firstDroppedFile(data).isEmpty())
        return true;
    return m_accepts == Accepts::FilesOrText && data->hasText();
}

void PaneFrame::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMovedOver(event->position().toPoint(), event->buttons());
}

template <typename DragEvent> void PaneFrame::offerCopy(DragEvent *event)
{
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
