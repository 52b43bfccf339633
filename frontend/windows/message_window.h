#pragma once

#include <QPlainTextEdit>

class QKeyEvent;

// The message window (Text1): what the engine prints and the program's own reports. It keeps at
// most 32768 characters by dropping the older half of its text when a piece would overflow it.
class MessageWindow : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int kLongestText = 32768;
    static constexpr int kKeptText = 16384;

    explicit MessageWindow(QWidget *parent);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Appends `piece` by the overflow rule and scrolls to the end of the text.
    void appendPiece(const QString &piece);
    // Ctrl+A selects all, Ctrl+C copies the selection, whichever control has the focus.
    void handleWindowKey(const QKeyEvent *event);

    // The text after appending `piece` to `current`: both together when they fit the window,
    // else the last kKeptText characters of `current` followed by `piece`.
    static QString joinedText(const QString &current, const QString &piece);

private:
    void showEnd();

    QString m_text;
};
