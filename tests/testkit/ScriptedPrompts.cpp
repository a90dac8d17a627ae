/*
 * Records every dialog shown and, for dialogs that ask, takes the next answer from one queue that
 * all kinds share. Answers must therefore be queued in the order the dialogs will appear, whatever
 * their kind. An empty queue gives an invalid variant, which reads as false or an empty string.
 */
#include "ScriptedPrompts.h"

ScriptedPrompts *ScriptedPrompts::install()
{
    auto prompts = std::make_unique<ScriptedPrompts>();
    // The pointer is taken before ownership moves into the installer.
    ScriptedPrompts *raw = prompts.get();
    nelvo::installPrompts(std::move(prompts));
    return raw;
}

QStringList ScriptedPrompts::texts() const
{
    QStringList result;
    for (const Shown &s : m_shown)
        result.append(s.text);
    return result;
}

QVariant ScriptedPrompts::nextAnswer()
{
    return m_answers.isEmpty() ? QVariant() : m_answers.dequeue();
}

void ScriptedPrompts::message(const QString &caption, const QString &text, Icon icon)
{
    m_shown.append({QStringLiteral("message"), caption, text, icon});
}

bool ScriptedPrompts::question(const QString &caption, const QString &text)
{
    m_shown.append({QStringLiteral("question"), caption, text, Icon::Question});
    return nextAnswer().toBool();
}

bool ScriptedPrompts::okCancel(const QString &caption, const QString &text, Icon icon)
{
    m_shown.append({QStringLiteral("okCancel"), caption, text, icon});
    return nextAnswer().toBool();
}

QString ScriptedPrompts::inputText(const QString &caption, const QString &prompt, const QString &, int)
{
    m_shown.append({QStringLiteral("inputText"), caption, prompt, Icon::None});
    return nextAnswer().toString();
}

QString ScriptedPrompts::inputLine(const QString &caption, const QString &prompt, const QString &initial,
                                   bool *ok, int maxLen)
{
    m_shown.append({QStringLiteral("inputLine"), caption, prompt, Icon::None, maxLen});
    const QVariant answer = nextAnswer();
    // ok is true only for a real answer; queueCancel enqueues an invalid variant, so a cancel
    // reads as not ok and returns the initial text.
    if (ok)
        *ok = answer.isValid();
    // What a person answers went through a box that takes no more than its limit.
    const QString text = answer.isValid() ? answer.toString() : initial;
    // A limit of 0 or less cuts nothing; with maxLen 4, a queued "123456" comes back as "1234",
    // and so does an initial text on cancel.
    return maxLen > 0 ? text.left(maxLen) : text;
}

QString ScriptedPrompts::openFileName(const QString &title, const QStringList &filters)
{
    m_shown.append({QStringLiteral("openFile"), title, filters.join(QStringLiteral(";;")), Icon::None});
    return nextAnswer().toString();
}

QString ScriptedPrompts::saveFileName(const QString &title, const QStringList &filters, const QString &)
{
    m_shown.append({QStringLiteral("saveFile"), title, filters.join(QStringLiteral(";;")), Icon::None});
    return nextAnswer().toString();
}

// Records the target and reports success without opening anything.
bool ScriptedPrompts::shellOpen(const QString &target)
{
    m_shown.append({QStringLiteral("shellOpen"), QString(), target, Icon::None});
    return true;
}

// Records the path and reports success without starting an editor.
bool ScriptedPrompts::openInTextEditor(const QString &path)
{
    m_shown.append({QStringLiteral("editor"), QString(), path, Icon::None});
    return true;
}
