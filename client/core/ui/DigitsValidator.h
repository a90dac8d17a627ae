#pragma once

#include <QValidator>

// A box for numbers: whatever arrives (keys, input-method commits, paste, drop) keeps only its digits,
// so "138-0013 8000" pasted from elsewhere becomes 13800138000; full-width digits count as digits.
class DigitsValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
