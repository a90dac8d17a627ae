/*
 * Builds the contact dialog: a two-column form of fields over four buttons, each field taking the
 * dialog as its event filter so Enter moves on to the next field. PrepareAdd and PrepareEdit
 * switch the same instance between adding and editing, and Fields reads the form back. "添加" and
 * "添加并退出" store contacts themselves through addContact, which checks the mobile, files the contact
 * under the group kept on lblGroupName and clears the text fields for the next one. "保存" and "退出"
 * only close the dialog with accept or reject, leaving the edited fields to be read through
 * Fields.
 */
#include "uit_NewCustomer.h"

#include "Clock.h"
#include "CommonHelpers.h"
#include "Prompts.h"
#include "WindowCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

TfrmNewcustomer::TfrmNewcustomer(AddressBook &book, QWidget *parent) : QDialog(parent), m_book(book)
{
    setObjectName(QStringLiteral("frmNewcustomer"));
    setWindowTitle(QStringLiteral("添加新联系人"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Every text field gets its column width as its length limit and the dialog as its event
    // filter, which turns Enter into a move to the next field.
    auto edit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        // The widths of the table's columns: longer text would not fit the contact's row.
        e->setMaxLength(maxLength);
        e->installEventFilter(this);
        return e;
    };
    edtName = edit("edtName", 30);
    edtMobile = edit("edtMobile", 12);
    // Digits only, however they arrive: keys, input methods, paste and drop all pass the validator.
    edtMobile->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtMobile));
    edtPosition = edit("edtPosition", 20);
    edtcompany = edit("edtcompany", 50);
    edtAddress = edit("edtAddress", 50);
    edtPostCode = edit("edtPostCode", 6);
    cbbSex = new QComboBox(this);
    cbbSex->setObjectName(QStringLiteral("cbbSex"));
    cbbSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // No sex chosen at first: with index -1 Fields gives an empty sex rather than "男".
    cbbSex->setCurrentIndex(-1);
    cbbSex->installEventFilter(this);
    // Most contacts come without a birthday: the date counts only while its box is ticked.
    chkBirthday = new QCheckBox(this);
    chkBirthday->setObjectName(QStringLiteral("chkBirthday"));
    chkBirthday->setToolTip(QStringLiteral("勾选后保存生日，不勾选则不记生日"));
    chkBirthday->installEventFilter(this);
    // The picker starts at today's date from nelvo::now and stays disabled until chkBirthday is
    // ticked; the connect below keeps the two in step both ways.
    datbirthday = new QDateEdit(nelvo::now().date(), this);
    datbirthday->setObjectName(QStringLiteral("datbirthday"));
    datbirthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    datbirthday->setCalendarPopup(true);
    datbirthday->setEnabled(false);
    datbirthday->installEventFilter(this);
    connect(chkBirthday, &QCheckBox::toggled, datbirthday, &QWidget::setEnabled);
    auto *birthday = new QWidget(this);
    auto *birthdayRow = new QHBoxLayout(birthday);
    birthdayRow->setContentsMargins(0, 0, 0, 0);
    birthdayRow->addWidget(chkBirthday);
    birthdayRow->addWidget(datbirthday, 1);
    lblGroupName = new QLabel(this);
    lblGroupName->setObjectName(QStringLiteral("lblGroupName"));

    auto *grid = new QGridLayout;
    // Form column c takes two grid columns: 2c for the right-aligned caption and 2c+1 for the
    // field, so c = 1 lands in columns 2 and 3. That is why columns 1 and 3, the field columns,
    // get the stretch.
    auto row = [&](int r, int c, const QString &caption, QWidget *field) {
        grid->addWidget(new QLabel(caption, this), r, c * 2, Qt::AlignRight);
        grid->addWidget(field, r, c * 2 + 1);
    };
    row(0, 0, QStringLiteral("姓名："), edtName);
    row(0, 1, QStringLiteral("生日："), birthday);
    row(1, 0, QStringLiteral("职位："), edtPosition);
    row(1, 1, QStringLiteral("手机号："), edtMobile);
    row(2, 0, QStringLiteral("性别："), cbbSex);
    row(2, 1, QStringLiteral("工作单位："), edtcompany);
    row(3, 0, QStringLiteral("地址："), edtAddress);
    row(3, 1, QStringLiteral("邮编："), edtPostCode);
    row(4, 0, QStringLiteral("当前组："), lblGroupName);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // No button becomes the dialog's default, so an Enter that reaches the dialog neither adds
        // a contact nor closes it.
        b->setAutoDefault(false);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("添加"));
    btmAddandClose = button("btmAddandClose", QStringLiteral("添加并退出"));
    btnPost = button("btnPost", QStringLiteral("保存"));
    btnQuit = button("btnQuit", QStringLiteral("退出"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnAdd, btmAddandClose, btnPost, btnQuit})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmNewcustomer::btnAddClick));
    connect(btmAddandClose, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmNewcustomer::btmAddandCloseClick));
    // Saving an edit only accepts the dialog; nothing is written to the book from here.
    connect(btnPost, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmNewcustomer::PrepareAdd(int groupId, const QString &groupName)
{
    setWindowTitle(QStringLiteral("添加新联系人"));
    lblGroupName->setText(groupName);
    // The group id rides on the label as a dynamic property, where addContact reads it back;
    // PrepareEdit leaves it untouched.
    lblGroupName->setProperty("groupId", groupId);
    btnAdd->setVisible(true);
    btmAddandClose->setVisible(true);
    btnPost->setVisible(false);
    // A new contact starts without a birthday, never with one the dialog showed for a contact before.
    chkBirthday->setChecked(false);
}

void TfrmNewcustomer::PrepareEdit(const ContactFields &f, const QString &groupName)
{
    // The dialog is shared with adding: it must not go on saying it adds, nor name the last group added to.
    setWindowTitle(QStringLiteral("修改联系人"));
    lblGroupName->setText(groupName);
    btnAdd->setVisible(false);
    btmAddandClose->setVisible(false);
    btnPost->setVisible(true);
    edtName->setText(f.name);
    edtMobile->setText(f.mobile);
    edtPosition->setText(f.position);
    edtAddress->setText(f.address);
    edtPostCode->setText(f.postcode);
    edtcompany->setText(f.company);
    // Any stored sex other than "男" (index 0) or "女" (index 1), including an empty one, shows as
    // no choice (-1).
    cbbSex->setCurrentIndex(f.sex == QStringLiteral("男") ? 0 : f.sex == QStringLiteral("女") ? 1 : -1);
    // The contact's own birthday, or none: never the date the dialog showed for someone else.
    chkBirthday->setChecked(f.birthday.isValid());
    // A contact without a birthday still gets a date in the disabled picker: today's, so ticking
    // the box starts from a sensible day.
    datbirthday->setDate(f.birthday.isValid() ? f.birthday : nelvo::now().date());
}

ContactFields TfrmNewcustomer::Fields() const
{
    ContactFields f;
    f.name = edtName->text();
    f.mobile = edtMobile->text();
    // Index -1 means nothing was chosen; currentText would then be empty anyway, but the check
    // makes the empty result explicit.
    f.sex = cbbSex->currentIndex() < 0 ? QString() : cbbSex->currentText();
    f.birthday = chkBirthday->isChecked() ? datbirthday->date() : QDate();
    f.position = edtPosition->text();
    f.company = edtcompany->text();
    f.address = edtAddress->text();
    f.postcode = edtPostCode->text();
    return f;
}

bool TfrmNewcustomer::addContact()
{
    // The mobile is checked before anything is stored. On failure no field is cleared and false
    // keeps "添加并退出" from closing the dialog.
    if (!IsMobileNumber(edtMobile->text())) {
        ShowWarning(QStringLiteral("手机号输入错误!"));
        return false;
    }
    // The contact goes to the group PrepareAdd put on the label, wrapped in AddressBook::Marker.
    m_book.AddContact(Fields(), AddressBook::Marker(lblGroupName->property("groupId").toInt()));
    // Only the six text fields are cleared, so sex and the birthday carry over to the next
    // contact.
    for (QLineEdit *e : {edtName, edtMobile, edtPosition, edtcompany, edtAddress, edtPostCode})
        e->clear();
    edtName->setFocus();
    return true;
}

void TfrmNewcustomer::btnAddClick()
{
    // The result is not needed: the dialog stays open either way, ready for the next contact or
    // for a corrected mobile.
    addContact();
}

void TfrmNewcustomer::btmAddandCloseClick()
{
    if (addContact())
        accept();
}

bool TfrmNewcustomer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return and Enter (keypad) both move focus. Returning true consumes the key, so it
        // reaches neither the line edit nor the dialog's default-button handling.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
