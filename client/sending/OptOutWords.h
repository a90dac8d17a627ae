#pragma once

#include <QString>
#include <QStringList>

// The answers that put a sender on the opt-out list, and the line a marketing text offers them with.
// Both are settings of config.ini, section [OptOut].

// T, TD, N, 退订, 取消, 退出, 拒收.
QStringList DefaultOptOutWords();
// The words in force: the stored ones, or the defaults when none are stored.
QStringList StoredOptOutWords();
// Keeps the words, one per entry; blanks and empty entries go. Raises nelvo::Error when the file refuses.
void StoreOptOutWords(const QStringList &words);

// "回T退订" unless the user chose another line.
QString DefaultOptOutLine();
QString StoredOptOutLine();
void StoreOptOutLine(const QString &line);

// Whether the compose window appends the line ("添加退订提示"), remembered between runs.
bool StoredAddOptOutLine();
void StoreAddOptOutLine(bool on);

// An answer as compared: blanks and punctuation at either end gone, full-width forms as their ASCII
// letters, case folded. "Ｔｄ。" and "td" compare equal; "TDD" and "不退订" stay what they are.
QString OptOutKey(const QString &text);
// Whether a received text is one of the words and nothing else.
bool IsOptOutAnswer(const QString &text, const QStringList &words);

// The text, without blanks at its end, followed by the opt-out line unless it ends with it already.
QString WithOptOutLine(const QString &text, const QString &line);
