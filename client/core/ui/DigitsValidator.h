#pragma once

#include <QValidator>

// A box for numbers: whatever arrives (keys, input-method commits, paste, drop) keeps only its digits,
// so "138-0013 8000" pasted from elsewhere becomes 13800138000; full-width digits count as digits.
class DigitsValidator : public QValidator
{
    Q_OBJECT
public:
    explicit DigitsValidator(QObject *parent = nullptr) : QValidator(parent) {}
    // Also keeps `separator` (a list of numbers); its full-width form, which input methods type, becomes it.
    DigitsValidator(QChar separator, QObject *parent) : QValidator(parent), m_separator(separator) {}
    State validate(QString &input, int &pos) const override;

private:
    QChar m_separator;
};
