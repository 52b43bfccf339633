#pragma once

#include <QString>

// The look of a message box; the windows layer maps each kind to its icon.
enum class MessageIcon {
    None,
    Information,
    Exclamation,
    Question,
    Critical,
};

// Every message box and Yes/No question of fleckdesk goes through the one cMessageBox in use, so
// that the core library shows messages without depending on widgets and tests can see the
// messages and answer the questions. The windows layer installs its implementation at start-up.
class cMessageBox {
public:
    virtual ~cMessageBox() = default;

    // An OK box with `caption` as its title.
    virtual void showMessage(const QString& text, const QString& caption, MessageIcon icon) = 0;

    // A Yes/No box; true when the answer is Yes.
    virtual bool askYesNo(const QString& text, const QString& caption, MessageIcon icon) = 0;

    // The implementation in use. Until one is installed, messages are written to the log
    // (qWarning) and every question is answered No.
    static cMessageBox& current();

    // Installs `messageBox` (not owned; it must outlive its use) and returns the one it replaces,
    // which may be null. Null restores the logging fallback.
    static cMessageBox* install(cMessageBox* messageBox);
};

// Shorthands for cMessageBox::current().
void showMessage(const QString& text, const QString& caption, MessageIcon icon = MessageIcon::None);
bool askYesNo(const QString& text, const QString& caption, MessageIcon icon = MessageIcon::Question);
