#pragma once

#include "AddressBook.h"

#include <QDialog>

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

    // Adding: the group the new contacts go to; "添加" and "添加并退出" shown, "保存" hidden.
    void PrepareAdd(int groupId, const QString &groupName);
    // Editing: "保存" only, the fields filled from the contact (a null birthday keeps the picker's date).
    void PrepareEdit(const ContactFields &fields);
    // The fields as the dialog holds them: sex as shown (empty when none is chosen), the picker's date.
    ContactFields Fields() const;

    QLabel *lblGroupName;
    QLineEdit *edtName;
    QLineEdit *edtMobile;
    QLineEdit *edtPosition;
    QLineEdit *edtcompany;
    QLineEdit *edtAddress;
    QLineEdit *edtPostCode;
    QComboBox *cbbSex;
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
