#pragma once

#include "MessageFolders.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class FolderMessages;
class MessageSearch;
class QLabel;
class QStackedWidget;
class QAction;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableView;
class QTemporaryFile;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TdmData;
class TfrmSendSMSAll;

// The message folders: the folder tree, the filter bar, the messages of the current folder and the numbers
// of the current message. Folder and message commands live in MessageFolders; this window reads its
// controls, calls them and shows the outcome.
class TfrmRecSMSHistory : public QWidget
{
    Q_OBJECT
public:
    // `showCompose` runs the main window's send command and returns the compose container it shows.
    TfrmRecSMSHistory(TdmData &data, std::function<TfrmSendSMSAll *()> showCompose,
                      QWidget *parent = nullptr);
    // Remembers the current node's position for the next run.
    ~TfrmRecSMSHistory() override;

    // Builds the tree and queries the current folder; the first time from the remembered position.
    void FormShow();
    // The same, on the given folder whatever was current before (the receive command shows the inbox).
    void ShowFolder(int folderId);
    // The folder with these messages selected and the first of them in view (a notification's click).
    void ShowMessages(int folderId, const QList<qint64> &ids);

    void btnQueryClick();
    void btnexcelClick();
    void mnuNewFolderClick();
    void mnuDeleteFolderClick();
    void mnuFolderRenameClick();
    void mnuClearFolderClick();
    void mnuReturnClick();
    void mnuReSendClick();
    void mnuTransferClick();
    void MoveToFolder(int folderId);
    void mnuDeleteSMSClick();
    void grdHistoryDblClick();
    void Timer1Timer();
    void SelectAllRows();
    // Orders the grid by a column (a click on its title): the database sorts, and the selected messages
    // stay selected when they are among the rows read so far; otherwise the first row is current.
    void SortGrid(int column, Qt::SortOrder order);
    // Works out the availability of the row menu's commands, as on opening it.
    void UpdateRowMenu();
    // The same for the folder menu, for the node under the pointer.
    void UpdateFolderMenu(QTreeWidgetItem *underPointer);

    // Opens 会话 with a number; set by the owner, which holds the service. "会话" is hidden without it.
    std::function<void(const QString &number)> OpenConversation;
    // "会话" of the row menu: the current message's one number.
    void mnuConversationClick();
    // The search box: messages of every folder whose number, contact name or text holds its text;
    // blank, the folder again.
    void SearchMessages();
    // Back from the results to the current folder, the box emptied.
    void LeaveSearch();
    // The found message in its folder, selected (a double click on a result).
    void ShowFoundMessage(int row);
    bool IsShowingSearch() const;
    MessageSearch &Search() { return *m_search; }
    // The position of the current node: root 0, first folder 1; -1 when there is none.
    int CurrentPosition() const;
    // The current folder; nothing while the root is current.
    const TSMSFolder *CurrentFolder() const;
    FolderMessages &Messages() { return *m_messages; }

    QTreeWidget *tvSMS;
    QDateEdit *datStartTime;
    QDateEdit *datEndTime;
    QLineEdit *edtContent;
    QPushButton *btnQuery;
    QPushButton *btnexcel;
    QTableView *grdHistory;
    QListWidget *lstMobiles;
    QLineEdit *edtSearch;
    QLabel *lblSearch;
    QTableView *grdSearch;
    QMenu *pmSearch;
    QAction *mnuSearchConversation;
    QAction *mnuSearchShow;
    QAction *mnuConversation;
    QMenu *pmSMSFolder;
    QAction *mnuNewFolder;
    QAction *mnuDeleteFolder;
    QAction *mnuFolderRename;
    QAction *mnuClearFolder;
    QMenu *pmSMS;
    QAction *mnuReturn;
    QAction *mnuReSend;
    QAction *mnuTransfer;
    QMenu *mnuMoveFolder;
    QAction *mnuDeleteSMS;
    QTimer *Timer1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildFilterBar(QWidget *bar);
    void buildMenus();
    QWidget *buildSearchBar();
    void SearchRowChanged();
    void FitSearchColumns();
    void openConversationWith(const QString &number);
    void FitColumns();
    // Widens a column whose title is too narrow for its sort arrow beside it.
    void RoomForArrow(int column);
    // The width the grid needs for its columns with a readable text column.
    int GridNeed() const;
    void FitPanes();
    void BuildTree();
    void SelectPosition(int position);
    void MakeCurrent(QTreeWidgetItem *item);
    void QueryCurrentFolder();
    void CurrentRowChanged();
    void tvSMSEdited(QTreeWidgetItem *item);
    void AddMoveItem(const TSMSFolder &folder);
    QTreeWidgetItem *FolderItem(int folderId) const;
    const TSMSFolder *FolderOf(const QTreeWidgetItem *item) const;
    QList<qint64> SelectedMessageIds() const;
    int CurrentRow() const;
    TfrmSendSMSAll *OpenCompose();

    TdmData &m_data;
    std::function<TfrmSendSMSAll *()> m_showCompose;
    FolderMessages *m_messages;
    MessageSearch *m_search;
    QStackedWidget *m_grids = nullptr;
    QTimer *m_searchDelay = nullptr;
    QTreeWidgetItem *m_root = nullptr;
    QTreeWidgetItem *m_current = nullptr;
    QList<TSMSFolder> m_folders; // in the order of the root's children
    bool m_shownBefore = false;
    bool m_buildingTree = false;
    QSplitter *m_panes = nullptr;
    bool m_panesSizedByUser = false;
    std::vector<std::unique_ptr<QTemporaryFile>> m_numberFiles;
};
