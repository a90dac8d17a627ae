/*
 * Dialog that sets a new sign-in password for gParams.clientuser in the local user table. OK
 * compares the two entries, then calls SetLocalPassword, and treats zero changed rows as an
 * unknown user. A database error is shown as an error message and nothing is claimed. OK never
 * closes the dialog; only Cancel does, through reject.
 */
#include "uit_Password.h"

#include "AccountRecords.h"
#include "ApplicationTitle.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "TgParams.h"
#include "WindowCommand.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmChangePwd::TfrmChangePwd(TdmData &data, QWidget *parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("frmChangePwd"));
    setWindowTitle(QStringLiteral("口令修改"));
    // Removes the title bar's help button and keeps the other flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    edtnewpwd = new QLineEdit(this);
    edtnewpwd->setObjectName(QStringLiteral("edtnewpwd"));
    edtnewpwd->setEchoMode(QLineEdit::Password);
    edtnewPwd2 = new QLineEdit(this);
    edtnewPwd2->setObjectName(QStringLiteral("edtnewPwd2"));
    edtnewPwd2->setEchoMode(QLineEdit::Password);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK is also triggered by Enter in either field.
    btnOk->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("新口令："), edtnewpwd);
    form->addRow(QStringLiteral("确认新密码："), edtnewPwd2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // OK runs through WindowCommand; Cancel is wired straight to reject.
    connect(btnOk, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmChangePwd::btnOkClick));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmChangePwd::btnOkClick()
{
    if (edtnewpwd->text() != edtnewPwd2->text()) {
        ShowWarning(QStringLiteral("两次输入新密码错误！"));
        return;
    }
    try {
        // Zero changed rows means the signed-in name is not in the user table, and that gets its
        // own warning instead of the success message.
        if (SetLocalPassword(m_data, gParams.clientuser, edtnewpwd->text()) == 0) {
            ShowWarning(QStringLiteral("密码修改失败：没有名为“%1”的用户！").arg(gParams.clientuser));
            return;
        }
    } catch (const nelvo::Error &error) {
        // An error returns before the success message, so the user is never told a failed change
        // worked.
        nelvo::prompts().message(nelvo::applicationTitle(), error.text(), nelvo::Prompts::Icon::Error);
        return;
    }
    ShowInfo(QStringLiteral("密码修改成功，请妥善保管新密码！"));
}
