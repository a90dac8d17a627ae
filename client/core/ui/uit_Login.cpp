/*
 * Shows the sign-in dialog: an account field and a masked password field with OK and Cancel. OK
 * asks the PasswordLookup passed in for the account's stored password and accepts only when the
 * typed text matches it exactly, setting SignedIn and the receive flag of gParams. Cancel clears
 * SignedIn and rejects. Each time the dialog is shown it re-centres on the primary screen and puts
 * the focus in the password field.
 */
#include "uit_Login.h"

#include "ApplicationTitle.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "TgParams.h"
#include "WindowCommand.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TfrmLogin::TfrmLogin(PasswordLookup storedPassword, QWidget *parent)
    : QDialog(parent), m_storedPassword(std::move(storedPassword))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    setFixedSize(300, 165);

    Label1 = new QLabel(QStringLiteral("帐户名称："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtLoginID = new QLineEdit(this);
    edtLoginID->setObjectName(QStringLiteral("edtLoginID"));
    Label2 = new QLabel(QStringLiteral("口    令："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    edtPwd = new QLineEdit(this);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // OK is the default button, so Enter in either field presses it; Cancel does not become the
    // default even while it has the focus.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(edtLoginID, 0, 1, 1, 2);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(edtPwd, 1, 1, 1, 2);
    layout->addWidget(btnOk, 2, 1);
    layout->addWidget(btnCancel, 2, 2);

    connect(btnOk, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmLogin::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmLogin::btnCancelClick));
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    edtPwd->setFocus();
}

void TfrmLogin::btnOkClick()
{
    // The account and the online flag are written to gParams before the password check, so they
    // hold the typed account even when the sign-in is refused.
    gParams.OnlineFlag = 1;
    gParams.clientuser = edtLoginID->text();
    QString stored;
    try {
        // A lookup error shows its text and leaves the dialog open for another try; any text the
        // lookup returns is compared with the typed password.
        stored = m_storedPassword(edtLoginID->text());
    } catch (const nelvo::Error &error) {
        nelvo::prompts().message(nelvo::applicationTitle(), error.text(), nelvo::Prompts::Icon::Error);
        return;
    }
    if (stored != edtPwd->text()) {
        nelvo::prompts().message(nelvo::applicationTitle(),
                                 QStringLiteral("用户名或密码不正确，请重新输入..."),
                                 nelvo::Prompts::Icon::None);
        return;
    }
    SignedIn = true;
    gParams.RecvEnabled = 1;
    accept();
}

void TfrmLogin::btnCancelClick()
{
    SignedIn = false;
    reject();
}
