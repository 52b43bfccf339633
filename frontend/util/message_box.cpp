/*
 * Routes the free showMessage and askYesNo functions to the installed cMessageBox, with a static
 * logging box as the fallback, so current() always has an object to return.
 */
#include "util/message_box.h"

#include <QtGlobal>

namespace {

// Used until the windows layer installs its own: nobody can answer, so every question gets No.
class LoggingMessageBox final : public cMessageBox {
public:
    void showMessage(const QString& text, const QString& caption, MessageIcon) override
    {
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
    }

    bool askYesNo(const QString& text, const QString& caption, MessageIcon) override
    {
        qWarning("%s: %s (answered No)", qUtf8Printable(caption), qUtf8Printable(text));
        // Answering No keeps code that asks without a window from taking the action the question
        // offers.
        return false;
    }
};

// A static object lives for the whole program, so the reference current() hands out stays valid.
LoggingMessageBox loggingMessageBox;
cMessageBox* installedMessageBox = nullptr;

}  // namespace

cMessageBox& cMessageBox::current()
{
    // A null installed pointer selects the fallback, which is how install(nullptr) restores
    // logging.
    return installedMessageBox ? *installedMessageBox : loggingMessageBox;
}

cMessageBox* cMessageBox::install(cMessageBox* messageBox)
{
    cMessageBox* previous = installedMessageBox;
    installedMessageBox = messageBox;
    return previous;
}

void showMessage(const QString& text, const QString& caption, MessageIcon icon)
{
    cMessageBox::current().showMessage(text, caption, icon);
}

bool askYesNo(const QString& text, const QString& caption, MessageIcon icon)
{
    return cMessageBox::current().askYesNo(text, caption, icon);
}
