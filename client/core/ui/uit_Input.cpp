/*
 * Builds a modal one-field input dialog whose box admits no more than MaxLen characters and whose
 * label counts the characters held. Ask deletes the dialog of the previous call, creates a fresh
 * one over the active window, fills in the caption, prompt, text and limit, and runs it modally.
 * The dialog stays alive afterwards, so Current can return it until the next Ask.
 */
#include "uit_Input.h"

#include "CommonHelpers.h"
#include "GuardedTextEdit.h"
#include "WindowCommand.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A QPointer, so Current yields null rather than a dangling pointer once the dialog has been
// destroyed.
QPointer<TfrmInput> &lastDialog()
{
    static QPointer<TfrmInput> dialog;
    return dialog;
}

} // namespace

TfrmInput::TfrmInput(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInput"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(348, 181);
    setFont(QFont(QStringLiteral("SimSun"), 9));

    lblHint = new QLabel(this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    auto *input = new GuardedPlainTextEdit(this);
    input->setAdmit([this](const QString &incoming, const QString &replaced) {
        if (MaxLen <= 0)
            return incoming;
        // Room is the limit less the text that survives the replacement; with MaxLen 10, 8
        // characters held and 2 of them selected and replaced, room is 10-(8-2)=4, and a
        // 6-character paste is handed to CutToRoom with that room.
        const int room = MaxLen - static_cast<int>(memInput->toPlainText().size() - replaced.size());
        return CutToRoom(incoming, room, [](const QString &text) { return static_cast<int>(text.size()); });
    });
    memInput = input;
    memInput->setObjectName(QStringLiteral("memInput"));
    memInput->setFixedSize(289, 49);
    lblLength = new QLabel(this);
    lblLength->setObjectName(QStringLiteral("lblLength"));
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblHint);
    layout->addWidget(memInput);
    layout->addWidget(lblLength);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(memInput, &QPlainTextEdit::textChanged, this,
            nelvo::WindowCommand(this, &TfrmInput::memInputChange));
    // Called once so the counter reads zero before any typing; the setPlainText in Ask fires
    // textChanged and updates it again.
    memInputChange();
}

void TfrmInput::memInputChange()
{
    lblLength->setText(QStringLiteral("已经输入") + QString::number(memInput->toPlainText().size()) +
                       QStringLiteral("字"));
}

TfrmInput *TfrmInput::Current()
{
    return lastDialog();
}

QString TfrmInput::Ask(const QString &caption, const QString &prompt, const QString &initial, int maxLen)
{
    delete lastDialog().data();
    auto *dialog = new TfrmInput(QApplication::activeWindow());
    lastDialog() = dialog;
    dialog->setWindowTitle(caption);
    dialog->lblHint->setText(prompt);
    dialog->memInput->setPlainText(initial);
    dialog->MaxLen = maxLen;
    // MaxLen is assigned only after the initial text is in place; any result but Accepted returns
    // an empty string.
    return dialog->exec() == QDialog::Accepted ? dialog->memInput->toPlainText() : QString();
}
