#pragma once

#include "OptOutList.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TdmData;
class TfrmAddressImport;

// "退订名单": the numbers of the signed-in account that no send reaches. Shows how many there are and
// the entries whose number contains the searched digits; adds one by hand, deletes the selected ones
// after asking, imports a file through the shared import window and exports the list.
class TfrmOptOutList : public QDialog
{
    Q_OBJECT
public:
    // At most this many entries are listed at once; the search narrows a longer list.
    static constexpr int ShownEntries = 1000;

    TfrmOptOutList(TdmData &data, const QString &loginId, QWidget *parent = nullptr);

    QLabel *lblCount;
    QLineEdit *edtSearch;
    QPushButton *btnSearch;
    QTableWidget *grdOptOut;
    QPushButton *btnAdd;
    QPushButton *btnDelete;
    QPushButton *btnImport;
    QPushButton *btnExport;
    QPushButton *btnClose;

    void Reload();
    void btnAddClick();
    void btnDeleteClick();
    void btnImportClick();
    void btnExportClick();

private:
    TdmData &m_data;
    OptOutList m_list;
    TfrmAddressImport *m_import = nullptr;
};
