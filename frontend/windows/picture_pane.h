#pragma once

#include <QFrame>
#include <QImage>
#include <QPixmap>

class QMimeData;

// The picture of a pane (Viewer1, Viewer2): drawn one image pixel per screen pixel at its own
// size, which is the picture's size. Mouse events and drops pass through it to the pane.
class PictureBox : public QWidget
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent);

    // Loads the picture from `path` and takes its size. On failure the old picture stays and
    // `errorNumber` and `errorDescription` say why.
    bool loadPicture(const QString &path, int &errorNumber, QString &errorDescription);
    // Removes the picture; the box shrinks to nothing.
    void clearPicture();
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

// The first local file of a dropped file list; "" when the data holds none.
QString firstDroppedFile(const QMimeData *data);

// The clipping frame of a pane (Container1, Container2). It reports mouse moves and drops to
// the window and decides which drags it accepts.
class PaneFrame : public QFrame
{
    Q_OBJECT

public:
    enum class Accepts { FilesOrText, FilesOnly };

    PaneFrame(Accepts accepts, QWidget *parent);

    // True when this pane takes `data` on a drop.
    bool acceptsData(const QMimeData *data) const;

signals:
    void mouseMovedOver(const QPoint &position, Qt::MouseButtons buttons);
    void dataDropped(const QMimeData *data);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    template <typename DragEvent> void offerCopy(DragEvent *event);

    Accepts m_accepts;
};
