#pragma once

#include "PhraseLibrary.h"

#include <QDialog>

#include <optional>

namespace nelvo {
class GridSortModel;
}
class QAction;
class QMenu;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TdmData;
class TfrmAddressImport;

// "短语": phrase types as a tree, the phrases of the selected type in a grid. One instance serves the main
// window's phrase management (embedded, with the editing buttons) and the compose window's phrase choice
// (a modal picker with the selection buttons).
class TfrmPhraseManage : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPhraseManage(TdmData &data, QWidget *parent = nullptr);

    // The editing buttons, no selection panel: how the main window embeds it.
    void ShowForManagement();
    // Takes the window out of wherever it is embedded and shows it as a modal picker in the middle of the
    // screen; the chosen phrase's text, or nothing when the user cancelled or no phrase was current.
    std::optional<QString> PickPhrase();

    // The type whose phrases the grid shows; nothing while the root is selected.
    std::optional<PhraseType> SelectedType() const;
    // The phrase row the user stands on.
    std::optional<PhraseRow> CurrentPhrase() const;

    QTreeWidget *trePhraseType;
    QWidget *pnlButton1;
    QPushButton *btnAddGroup;
    QPushButton *btnDeletegroup;
    QTableView *DBGrid1;
    QWidget *pnlPhrase;
    QWidget *pnlButton2;
    QPushButton *btnNew;
    QPushButton *btnModify;
    QPushButton *btnDelete;
    QPushButton *btnExport;
    QPushButton *btnImport;
    QMenu *pmExport;
    QAction *miExportNull;
    QAction *miExportTheGroup;
    QAction *miExportAll;
    QWidget *pnlShowModal;
    QPushButton *btnSelect;
    QPushButton *BitBtn3;
    TfrmAddressImport *frmImport = nullptr;

    void BuildTypeTree();
    void btnAddGroupClick();
    void btnDeletegroupClick();
    void btnNewClick();
    void btnModifyClick();
    void btnDeleteClick();
    void ExportPhrases(const PhraseLibrary::Export &what);
    void miExportTheGroupClick();
    void btnImportClick();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void StylePhraseGrid();
    void TypeClick(QTreeWidgetItem *item);
    void ShowPhrases(std::optional<qint64> currentRowId = std::nullopt);
    void DBGrid1DblClick();
    void DeleteCurrentPhrase(const QString &question);

    TdmData &m_data;
    PhraseLibrary m_library;
    PhraseListModel *m_model;
    nelvo::GridSortModel *m_sorted;
    QTreeWidgetItem *m_root = nullptr;
    bool m_picking = false;
};
