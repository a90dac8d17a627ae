#pragma once

#include "AddressBook.h"
#include "NumberStore.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ContactListModel;
class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmAddressImport;
class TfrmNewcustomer;

// The address book "通讯录": the group tree, the contacts of the selected group, the contact dialog, copy
// and move between groups, exports and the import. One instance serves the main panel (management) and
// the compose window (a modal picker, Pick). It knows nothing of the compose window: whoever owns both
// sets SendNumbers, which "发短信" calls with the chosen numbers.
class TfrmAddressManage : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAddressManage(TdmData &data, QWidget *parent = nullptr);
    ~TfrmAddressManage() override;

    // Opens the compose window and hands it the numbers.
    std::function<void(NumberStore numbers)> SendNumbers;
    // Opens 会话 with the number ("会话" of the contact menu); the command is hidden while nobody sets it.
    std::function<void(const QString &number)> OpenConversation;

    // Shows the book as a modal dialog over `parent` with the selection buttons. On OK, `numbers` gets every
    // mobile of the group ("选择组内所有联系人" with a group selected) or those of the selected rows. The
    // book is left without a parent afterwards; the owner puts it back where it lives.
    bool Pick(QWidget *parent, NumberStore &numbers);

    // The group selected in the tree; none while the root is selected.
    std::optional<int> SelectedGroupId() const;
    ContactListModel &Contacts() { return *m_model; }
    AddressBook &Book() { return m_book; }

    QTreeWidget *treAddressGroup;
    QWidget *pnlButton1;
    QPushButton *btnAddGroup;
    QPushButton *btnDeletegroup;
    QMenu *pmGroup;
    QAction *N1;
    QAction *N2;
    QAction *mniRename;
    QAction *N4;
    QWidget *pnlMain;
    QLineEdit *edtSearch;
    QComboBox *cbbQueryField;
    QComboBox *cbbQueryType;
    QLineEdit *edtQuery;
    QPushButton *btnGroupQuery;
    QTableView *grdAddress;
    QMenu *pmAddress;
    QAction *N5;
    QAction *N7;
    QAction *mnuModify;
    QAction *mnuConversation;
    QMenu *mnuMove;
    QMenu *mnuCopy;
    QWidget *pnlButton2;
    QPushButton *btnEmport;
    QPushButton *btnExport;
    QMenu *pmExport;
    QAction *miExportNull;
    QAction *miExportTheGroup;
    QAction *miExportAll;
    QPushButton *btnNew;
    QPushButton *btnModify;
    QPushButton *btnDelete;
    QWidget *pnlShowModal;
    QPushButton *btnOkAll;
    QPushButton *btnOk;
    QPushButton *BitBtn3;
    TfrmNewcustomer *frmNewcustomer;
    TfrmAddressImport *frmAddressImport = nullptr;

    void BuildGroupTree();
    void treAddressGroupClick(QTreeWidgetItem *node);
    void btnGroupQueryClick();
    void btnAddGroupClick();
    void btnDeletegroupClick();
    void mniRenameClick();
    void N4Click();
    void N5Click();
    void btnNewClick();
    void btnModifyClick();
    void btnDeleteClick();
    void CopyToClick(int targetGroup);
    void MoveToClick(int targetGroup);
    void pmAddressPopup();
    void btnEmportClick();
    void miExportNullClick();
    void miExportTheGroupClick();
    void miExportAllClick();
    // Ctrl+A in the grid: every row of the result, the first one current.
    void SelectAllContacts();
    // The search box: the contacts of every group whose name, mobile or company holds its text; the
    // selected node's contacts again when it is blank.
    void SearchContacts();
    void mnuConversationClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGroupPanel(QWidget *left);
    void buildContactPanel(QWidget *right);
    void addGroupNode(const TCustGroupInfo &group);
    void addGroupMenuItems(const TCustGroupInfo &group);
    void QueryContacts();
    QList<qint64> selectedKeys() const;
    QStringList selectedMobiles() const;
    QTreeWidgetItem *selectedGroupNode() const;
    // Makes the node of `groupId` current (the root when there is none) and shows its contacts.
    void selectGroup(std::optional<int> groupId);
    void exportQuery(const BoundStatement &statement);
    void finishPick(int mode);

    QTimer *m_searchDelay;
    AddressBook m_book;
    TdmData &m_data;
    ContactListModel *m_model;
    QTreeWidgetItem *m_root = nullptr;
    QDialog *m_pickDialog = nullptr;
    int m_mode = 0;
};
