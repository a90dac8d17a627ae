#pragma once

#include "SendStatistics.h"

#include <QDialog>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableWidget;
class TdmData;

// "发送统计": the signed-in account's sends, answers and opt-outs in a period, per day, week or month; a
// chart of the outcomes with the answers as a line above the table with its total row, and an export of
// the table. The figures come from LoadSendStatistics; this window only asks for them and shows them.
class TfrmSendStatistics : public QDialog
{
    Q_OBJECT
public:
    // `lengths` and `channelLength` are the account's message lengths (TgParams), by which the parts count.
    TfrmSendStatistics(TdmData &data, const QString &loginId, const std::array<int32_t, 4> &lengths,
                       int channelLength, QWidget *parent = nullptr);

    QComboBox *cbbPreset;
    QDateEdit *datFrom;
    QDateEdit *datTo;
    QRadioButton *rbtnDay;
    QRadioButton *rbtnWeek;
    QRadioButton *rbtnMonth;
    QPushButton *btnQuery;
    QPushButton *btnExport;
    QPushButton *btnClose;
    QLabel *lblSummary;
    QSplitter *splStats;
    QChartView *chtStats = nullptr;
    QTableWidget *grdStats;

    // The figures of the dates and grouping the controls hold, shown in the chart and the table.
    void btnQueryClick();
    void btnExportClick();
    const SendStatistics &Statistics() const { return m_statistics; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void presetChosen(int index);
    StatsGrouping grouping() const;
    void showTable();
    void showChart();
    // The chart's text and lines in the colours of the window's skin.
    void colourChart();

    TdmData &m_data;
    QString m_loginId;
    std::array<int32_t, 4> m_lengths;
    int m_channelLength;
    SendStatistics m_statistics;
    QChart *m_chart = nullptr;
};
