#pragma once

class QTranslator;

// Loads Qt's own Chinese texts (qtbase_zh_CN: the buttons of input boxes, file dialogs, context menus)
// into `translator` and installs it. False when the translations are not installed; the texts stay
// English then and nothing else changes.
bool InstallQtChineseTexts(QTranslator &translator);
