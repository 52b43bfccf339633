#pragma once

#include <QFrame>
#include <QImage>

class QMimeData;

// The picture of a pane (Viewer1, Viewer2), drawn at its zoom factor: the box's size is the
// picture's size times the zoom. The picture is decoded once when it loads; every zoom draws from
// that one copy. Mouse events and drops pass through it to the pane.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent);

    // Loads the picture from `path` and takes its size at the current zoom. On failure the old
    // picture stays and `errorNumber` and `errorDescription` say why.
    bool loadPicture(const QString &path, int &errorNumber, QString &errorDescription);
    // Removes the picture; the box shrinks to nothing.
    void clearPicture();
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }
    // Shows `other`'s picture in place of this one's while `shown` is true, at this box's zoom
    // (for comparing the two panes in one).
    void showOtherPicture(const PictureBox *other, bool shown);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The picture's point under the box's point `position`.
    QPoint picturePoint(const QPoint &position) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize zoomedSize(const QSize &pictureSize) const;

    QImage m_picture;
    // The shown picture smoothed to the box's size, for zooms below 100%.
    QImage m_scaled;
    qint64 m_scaledFrom = 0;
    const PictureBox *m_otherShown = nullptr;
    double m_zoom = 1.0;
};

// The first local file of a dropped file list; "" when the data holds none.
QString firstDroppedFile(const QMimeData *data);

// The clipping frame of a pane (Container1, Container2). It reports mouse moves, drags that pan,
// wheel turns and drops to the window and decides which drags it accepts.
class PaneFrame : public QFrame {
    Q_OBJECT

public:
    enum class Accepts { FilesOrText, FilesOnly };

    PaneFrame(Accepts accepts, QWidget *parent);

    // True when this pane takes `data` on a drop.
    bool acceptsData(const QMimeData *data) const;

signals:
    void mouseMovedOver(const QPoint &position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mousePressed(const QPoint &position);
    void wheelTurned(const QPoint &angleDelta, Qt::KeyboardModifiers modifiers, const QPoint &position);
    void dataDropped(const QMimeData *data);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    template <typename DragEvent>
    void offerCopy(DragEvent *event);

    Accepts m_accepts;
};
