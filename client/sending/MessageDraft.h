#pragma once

#include "NumberStore.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What another window hands the compose window to go on with: a reply, a message sent again, a forwarded
// text. Whatever a draft leaves unset stays as the user had it.
struct MessageDraft
{
    // Joined to the recipient list, or in its place with `replaceNumbers`.
    NumberStore numbers;
    bool replaceNumbers = false;
    std::optional<QString> text;
    // A message sent again goes at the time it was set for, or at once (null); its stored text already
    // carries the signature, so none is added.
    std::optional<std::optional<QDateTime>> schedule;
    bool withoutSignature = false;

    static MessageDraft Numbers(NumberStore numbers)
    {
        MessageDraft draft;
        draft.numbers = std::move(numbers);
        return draft;
    }
    static MessageDraft Text(const QString &text)
    {
        MessageDraft draft;
        draft.text = text;
        return draft;
    }
    static MessageDraft Reply(const QString &number)
    {
        MessageDraft draft;
        draft.numbers.append(number);
        return draft;
    }
    static MessageDraft SendAgain(NumberStore numbers, const QString &text, std::optional<QDateTime> schedule)
    {
        MessageDraft draft;
        draft.numbers = std::move(numbers);
        draft.replaceNumbers = true;
        draft.text = text;
        draft.schedule = schedule;
        draft.withoutSignature = true;
        return draft;
    }
    static MessageDraft Forward(const QString &text) { return Text(text); }
};
