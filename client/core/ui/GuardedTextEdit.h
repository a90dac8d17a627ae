#pragma once

#include <QPlainTextEdit>

#include <functional>

// A text box whose limit or filter holds however text arrives: typed keys, input-method commits (fcitx,
// ibus), paste and drop. The owner says how much of an arriving text goes in; a text that does not fit
// whole is cut, and a key whose character does not fit is refused. Editing keys always work, so a full
// box can still be corrected.
class GuardedPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Returns the part of `incoming` that may go in when it replaces `replaced` (the selection, or nothing).
    using Admit = std::function<QString(const QString &incoming, const QString &replaced)>;

    explicit GuardedPlainTextEdit(QWidget *parent = nullptr);
    void setAdmit(Admit admit) { m_admit = std::move(admit); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    QString admitted(const QString &incoming) const;

    Admit m_admit;
};
