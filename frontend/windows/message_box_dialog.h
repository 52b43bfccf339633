#pragma once

#include "util/message_box.h"

// Message boxes and Yes/No questions as modal Qt dialogs over the active window. main()
// installs one; tests install their own to see and answer them.
class cDialogMessageBox : public cMessageBox {
public:
    void showMessage(const QString &text, const QString &caption, MessageIcon icon) override;
    bool askYesNo(const QString &text, const QString &caption, MessageIcon icon) override;
};
