#pragma once

#include <QString>

class QWidget;

// Chinese as a user types it: an input method shows the pinyin while it composes, then commits the
// characters in one go. Neither step is a key press, so a widget that only follows keys misses both.
void TypeThroughInputMethod(QWidget *widget, const QString &pinyin, const QString &committed);
