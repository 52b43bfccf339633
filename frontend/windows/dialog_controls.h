#pragma once

#include <QString>

class QPushButton;
class QWidget;

// Small pieces the dialogs build their controls from.

// The name of element `index` of an array of controls: "cmdBrowse(1)".
QString indexedName(const char *name, int index);

// A button named `name` that Enter does not press unless it is made the default.
QPushButton *newButton(const QString &caption, const QString &name, const QString &tooltip, QWidget *parent);
