#pragma once

#include "AddressBook.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The contact dialog "添加新联系人": adds contacts to a group one after another ("添加", "添加并退出") or
// edits one ("保存"). Created once by the address book and reused; the fields keep their contents between
// uses.
class TfrmNewcustomer : public QDialog
{
    Q_OBJECT
public:
    TfrmNewcustomer(AddressBook &book, QWidget *parent = nullptr);

    // Adding: the group the new contacts go to; "添加" and "添加并退出" shown, "保存" hidden; no birthday
    // until one is ticked (it then stays for the next contact added, as sex does).
    void PrepareAdd(int groupId, const QString &groupName);
    // Editing: "保存" only, the fields filled from the contact, its birthday ticked only when it has one.
    void PrepareEdit(const ContactFields &fields, const QString &groupName);
    // The fields as the dialog holds them: sex as shown (empty when none is chosen), the picker's date
    // while the birthday is ticked, no birthday otherwise.
    ContactFields Fields() const;

    QLabel *lblGroupName;
    QLineEdit *edtName;
    QLineEdit *edtMobile;
    QLineEdit *edtPosition;
    QLineEdit *edtcompany;
    QLineEdit *edtAddress;
    QLineEdit *edtPostCode;
    QComboBox *cbbSex;
    QCheckBox *chkBirthday;
    QDateEdit *datbirthday;
    QPushButton *btnAdd;
    QPushButton *btmAddandClose;
    QPushButton *btnPost;
    QPushButton *btnQuit;

    void btnAddClick();
    void btmAddandCloseClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool addContact();

    AddressBook &m_book;
};
