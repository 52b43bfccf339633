/*
 * Shows engine output in a read-only, unwrapped, fixed-width text view and keeps the raw text in
 * m_text beside what is displayed. A piece is inserted at the document's end while the total stays
 * within kLongestText. Otherwise the text is cut to its last kKeptText characters plus the piece
 * and shown afresh. Each append scrolls to the end.
 */
#include "windows/message_window.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// Line ends from a Windows engine arrive as CR LF; a CR of its own would open an empty line.
QString displayed(QString text)
{
    return text.remove(QLatin1Char('\r'));
}

}  // namespace

MessageWindow::MessageWindow(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName("Text1");
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QString MessageWindow::joinedText(const QString &current, const QString &piece)
{
    if (current.size() + piece.size() <= kLongestText)
        return current + piece;
    return current.right(kKeptText) + piece;
}

void MessageWindow::setText(const QString &text)
{
    m_text = text;
    setPlainText(displayed(m_text));
}

void MessageWindow::appendPiece(const QString &piece)
{
    const QString joined = joinedText(m_text, piece);
    // Equal lengths mean joinedText did not trim, so only the new piece is inserted instead of
    // rebuilding the whole document.
    if (joined.size() == m_text.size() + piece.size()) {
        m_text = joined;
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(displayed(piece));
    } else {
        setText(joined);
    }
    showEnd();
}

void MessageWindow::showEnd()
{
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void MessageWindow::handleWindowKey(const QKeyEvent *event)
{
    // Only Ctrl on its own counts; Ctrl+Shift+A and the like are ignored.
    if (event->modifiers() != Qt::ControlModifier)
        return;
    if (event->key() == Qt::Key_A)
        selectAll();
    else if (event->key() == Qt::Key_C)
        copy();
}
