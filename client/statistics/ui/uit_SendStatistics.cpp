/*
 * Presents the send statistics of one account in a dialog, with a table and a chart. A preset, a
 * change of grouping or 查询 leads to btnQueryClick, which builds a request and loads it into
 * m_statistics. showTable and showChart then both render that one result, and the export writes it
 * as last loaded. colourChart gives the chart the colours of the window's palette, both after each
 * redraw and when the palette or style changes.
 */
#include "uit_SendStatistics.h"

#include "BusyIndicator.h"
#include "Clock.h"
#include "NelvoError.h"
#include "Prompts.h"
#include "WindowCommand.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

struct Preset
{
    const char *caption;
    StatsPreset preset;
};
const Preset kPresets[] = {{"今天", StatsPreset::Today},        {"近7天", StatsPreset::Last7Days},
                           {"近30天", StatsPreset::Last30Days}, {"本月", StatsPreset::ThisMonth},
                           {"上月", StatsPreset::LastMonth},    {"今年", StatsPreset::ThisYear}};
// Also the index of the own-dates entry, which is added to the combo box after the presets.
const int kPresetCount = int(std::size(kPresets));
const int kDefaultPreset = 2; // 近30天
// The last entry: dates of the user's own.
const char *const kOwnDates = "自定义";

// Every bar under the chart keeps its own label up to this many; beyond, labels go at even steps, so that
// each has the room of a date at 1024 pixels.
constexpr int kLabelledBars = 16;
// Example: a year of 365 days gives a step of ceil(365 / 12) = 31, so labels sit on bars 0, 31, …,
// 341, twelve in all.
constexpr int kStepLabels = 12;
// The answers line marks each period up to a month of days.
constexpr int kMarkedPoints = 31;

// The bar and line colours; the axes and the legend take theirs from the palette in colourChart.
const QColor kAcceptedColour(0x2e, 0x9d, 0x55);
const QColor kFailedColour(0xd6, 0x45, 0x45);
const QColor kUnknownColour(0xe8, 0xa3, 0x17);
const QColor kAnswersColour(0x2f, 0x7f, 0xd8);

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QDateEdit *dateEdit(const char *name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// Right-aligned, so the digits of the figure columns line up.
QTableWidgetItem *figureItem(qint64 value)
{
    auto *item = new QTableWidgetItem(QString::number(value));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// "成功率 97.5%" of the numbers whose outcome is known to be either way; empty when none went.
QString acceptedShare(const StatsFigures &total)
{
    // Guards the division below; for example, 195 accepted of 200 numbers shows 97.5.
    if (total.numbers == 0)
        return {};
    return QStringLiteral("，成功率 %1%")
        .arg(100.0 * double(total.accepted) / double(total.numbers), 0, 'f', 1);
}

} // namespace

// Builds the controls, the chart and the table, lays them out and wires the signals, then loads
// the default preset.
TfrmSendStatistics::TfrmSendStatistics(TdmData &data, const QString &loginId,
                                       const std::array<int32_t, 4> &lengths, int channelLength,
                                       QWidget *parent)
    : QDialog(parent), m_data(data), m_loginId(loginId), m_lengths(lengths), m_channelLength(channelLength)
{
    setObjectName(QStringLiteral("frmSendStatistics"));
    setWindowTitle(QStringLiteral("发送统计"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(960, 660);

    cbbPreset = new QComboBox(this);
    cbbPreset->setObjectName(QStringLiteral("cbbPreset"));
    for (const Preset &preset : kPresets)
        cbbPreset->addItem(QString::fromUtf8(preset.caption));
    cbbPreset->addItem(QString::fromUtf8(kOwnDates));
    datFrom = dateEdit("datFrom", this);
    datTo = dateEdit("datTo", this);
    rbtnDay = new QRadioButton(QStringLiteral("按日"), this);
    rbtnDay->setObjectName(QStringLiteral("rbtnDay"));
    rbtnWeek = new QRadioButton(QStringLiteral("按周"), this);
    rbtnWeek->setObjectName(QStringLiteral("rbtnWeek"));
    rbtnMonth = new QRadioButton(QStringLiteral("按月"), this);
    rbtnMonth->setObjectName(QStringLiteral("rbtnMonth"));
    auto *groupings = new QButtonGroup(this);
    for (QRadioButton *radio : {rbtnDay, rbtnWeek, rbtnMonth})
        groupings->addButton(radio);
    rbtnDay->setChecked(true);
    btnQuery = button("btnQuery", QStringLiteral("查询"), this);
    btnExport = button("btnExport", QStringLiteral("导出"), this);
    btnClose = button("btnClose", QStringLiteral("关闭"), this);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chart->setBackgroundRoundness(0);
    chtStats = new QChartView(m_chart, this);
    chtStats->setObjectName(QStringLiteral("chtStats"));
    chtStats->setRenderHint(QPainter::Antialiasing);
    chtStats->setMinimumHeight(200);

    // The table has one column per title: the period followed by seven figures.
    grdStats = new QTableWidget(0, int(StatsColumnTitles().size()), this);
    grdStats->setObjectName(QStringLiteral("grdStats"));
    grdStats->setHorizontalHeaderLabels(StatsColumnTitles());
    grdStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStats->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdStats->verticalHeader()->hide();
    // The figures share the width; the period keeps what its longest label needs.
    grdStats->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Applied after the stretch for all sections, so only column 0 differs.
    grdStats->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grdStats->setMinimumHeight(120);

    splStats = new QSplitter(Qt::Vertical, this);
    splStats->setObjectName(QStringLiteral("splStats"));
    splStats->setChildrenCollapsible(false);
    splStats->addWidget(chtStats);
    splStats->addWidget(grdStats);
    splStats->setStretchFactor(0, 3);
    splStats->setStretchFactor(1, 2);
    // The starting split between chart and table; the stretch factors share out later resizing in
    // a 3:2 ratio.
    splStats->setSizes({330, 220});

    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("时段："), this));
    period->addWidget(cbbPreset);
    period->addSpacing(8);
    period->addWidget(new QLabel(QStringLiteral("从"), this));
    period->addWidget(datFrom);
    period->addWidget(new QLabel(QStringLiteral("至"), this));
    period->addWidget(datTo);
    period->addSpacing(12);
    for (QRadioButton *radio : {rbtnDay, rbtnWeek, rbtnMonth})
        period->addWidget(radio);
    period->addStretch();
    period->addWidget(btnQuery);
    period->addWidget(btnExport);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblSummary, 1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addWidget(splStats, 1);
    layout->addLayout(bottom);

    // activated fires only on the user's choice, not on setCurrentIndex, so the constructor calls
    // presetChosen itself.
    connect(cbbPreset, &QComboBox::activated, this,
            nelvo::WindowCommand(this, &TfrmSendStatistics::presetChosen));
    // Dates of one's own wait for 查询: a date typed digit by digit passes through days nobody asked for.
    for (QDateEdit *edit : {datFrom, datTo})
        connect(edit, &QDateEdit::dateChanged, this, [this] { cbbPreset->setCurrentIndex(kPresetCount); });
    // A change of grouping queries at once with the dates as they stand.
    connect(groupings, &QButtonGroup::buttonClicked, this, nelvo::WindowCommand([this] { btnQueryClick(); }));
    connect(btnQuery, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendStatistics::btnQueryClick));
    connect(btnExport, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendStatistics::btnExportClick));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // Selecting the index does not emit activated, hence the explicit call that loads the first
    // figures.
    cbbPreset->setCurrentIndex(kDefaultPreset);
    presetChosen(kDefaultPreset);
}

// Fills the dates from a preset and queries. The own-dates entry, or any index outside the
// presets, returns without doing either.
void TfrmSendStatistics::presetChosen(int index)
{
    if (index < 0 || index >= kPresetCount)
        return;
    // The range is computed from the date of nelvo::now(), so a preset always reads relative to
    // the current day.
    const StatsRange range = PresetRange(kPresets[index].preset, nelvo::now().date());
    // With the signals blocked, setting the dates does not switch the combo box to the own-dates
    // entry.
    for (QDateEdit *edit : {datFrom, datTo})
        edit->blockSignals(true);
    datFrom->setDate(range.from);
    datTo->setDate(range.to);
    for (QDateEdit *edit : {datFrom, datTo})
        edit->blockSignals(false);
    btnQueryClick();
}

// With neither week nor month checked, the grouping is by day.
StatsGrouping TfrmSendStatistics::grouping() const
{
    if (rbtnWeek->isChecked())
        return StatsGrouping::Week;
    if (rbtnMonth->isChecked())
        return StatsGrouping::Month;
    return StatsGrouping::Day;
}

// Each outcome leaves m_statistics, the summary, the export button, the table and the chart in
// step with one another.
void TfrmSendStatistics::btnQueryClick()
{
    StatsRequest request;
    request.loginId = m_loginId;
    request.from = datFrom->date();
    request.to = datTo->date();
    request.grouping = grouping();
    request.lengths = m_lengths;
    request.channelLength = m_channelLength;
    QString problem;
    // Reversed dates are reported without a query. LoadSendStatistics would only give no periods
    // for them.
    if (request.from > request.to) {
        problem = QStringLiteral("开始日期晚于结束日期，请重新选择时段。");
    } else {
        try {
            // Held only for the load; it ends before the summary and the redraw.
            nelvo::BusyScope busy;
            m_statistics = LoadSendStatistics(m_data, request);
        } catch (const nelvo::Error &error) {
            problem = QStringLiteral("无法读取统计数据：") + error.text();
        }
    }
    if (!problem.isEmpty()) {
        // Said in the window, not in a message box: the window asks its first figures while it opens.
        m_statistics = SendStatistics{request.from, request.to, request.grouping, {}, {}};
        lblSummary->setText(problem);
    } else {
        const StatsFigures &total = m_statistics.total;
        lblSummary->setText(
            QStringLiteral("帐号 %1，%2 至 %3：发送 %4 个号码、%5 条短信%6；收到回复 %7 条，退订 %8 个。")
                .arg(m_loginId, request.from.toString(QStringLiteral("yyyy-MM-dd")),
                     request.to.toString(QStringLiteral("yyyy-MM-dd")))
                .arg(total.numbers)
                .arg(total.messages)
                .arg(acceptedShare(total))
                .arg(total.answers)
                .arg(total.optOuts));
    }
    // Export is possible only after a successful load.
    btnExport->setEnabled(problem.isEmpty());
    showTable();
    showChart();
}

void TfrmSendStatistics::showTable()
{
    const QList<StatsPeriod> &periods = m_statistics.periods;
    // One row per period plus the total row; with no periods, the total row is left out too and
    // the table empties.
    grdStats->setRowCount(int(periods.size()) + (periods.isEmpty() ? 0 : 1));
    auto put = [this](int row, const QString &label, const StatsFigures &figures) {
        grdStats->setItem(row, 0, new QTableWidgetItem(label));
        const QList<qint64> values = StatsValues(figures);
        for (int column = 0; column < values.size(); ++column)
            grdStats->setItem(row, column + 1, figureItem(values.at(column)));
    };
    for (int row = 0; row < periods.size(); ++row)
        put(row, periods.at(row).label, periods.at(row).figures);
    if (periods.isEmpty())
        return;
    const int totalRow = int(periods.size());
    put(totalRow, QStringLiteral("合计"), m_statistics.total);
    // put filled every column of the total row, so each item exists to be made bold.
    for (int column = 0; column < grdStats->columnCount(); ++column) {
        QFont font = grdStats->font();
        font.setBold(true);
        grdStats->item(totalRow, column)->setFont(font);
    }
}

void TfrmSendStatistics::showChart()
{
    // removeAllSeries deletes the series, but removeAxis only detaches an axis, so the old axes
    // are deleted here to avoid piling up on each query.
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }

    const QList<StatsPeriod> &periods = m_statistics.periods;
    auto *accepted = new QBarSet(QStringLiteral("成功"));
    auto *failed = new QBarSet(QStringLiteral("失败"));
    auto *unknown = new QBarSet(QStringLiteral("结果未知"));
    accepted->setColor(kAcceptedColour);
    failed->setColor(kFailedColour);
    unknown->setColor(kUnknownColour);
    for (QBarSet *set : {accepted, failed, unknown})
        set->setBorderColor(Qt::transparent);
    auto *answers = new QLineSeries;
    answers->setName(QStringLiteral("收到回复"));
    answers->setPen(QPen(kAnswersColour, 2));
    answers->setPointsVisible(periods.size() <= kMarkedPoints);
    qint64 highest = 0;
    qint64 mostAnswers = 0;
    // Point i of the answers line is drawn over bar i, since both use the period's index on the
    // bottom axis.
    for (int i = 0; i < periods.size(); ++i) {
        const StatsFigures &f = periods.at(i).figures;
        *accepted << double(f.accepted);
        *failed << double(f.failed);
        *unknown << double(f.unknown);
        answers->append(i, double(f.answers));
        // The tallest stacked bar, for the left axis's range.
        highest = std::max(highest, f.accepted + f.failed + f.unknown);
        mostAnswers = std::max(mostAnswers, f.answers);
    }
    auto *outcomes = new QStackedBarSeries;
    outcomes->append({accepted, failed, unknown});
    outcomes->setBarWidth(0.7);
    m_chart->addSeries(outcomes);
    m_chart->addSeries(answers);

    QAbstractAxis *across = nullptr;
    if (periods.size() <= kLabelledBars) {
        auto *categories = new QBarCategoryAxis;
        for (const StatsPeriod &period : periods)
            categories->append(period.shortLabel);
        across = categories;
    } else {
        // A label under every one of a year's days would be a black smear: every step-th bar gets one.
        auto *steps = new QCategoryAxis;
        steps->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Bars sit on whole indices, so a range half a step wider on each side leaves the first
        // and last bars whole.
        steps->setRange(-0.5, double(periods.size()) - 0.5);
        const int step = int(std::ceil(double(periods.size()) / kStepLabels));
        for (int i = 0; i < periods.size(); i += step)
            steps->append(periods.at(i).shortLabel, i);
        steps->setGridLineVisible(false);
        across = steps;
    }
    m_chart->addAxis(across, Qt::AlignBottom);
    auto *counts = new QValueAxis;
    counts->setTitleText(QStringLiteral("号码数"));
    counts->setLabelFormat(QStringLiteral("%d"));
    // At least 4, so an empty period still gets a scale; applyNiceNumbers then rounds the range
    // outward to round steps.
    counts->setRange(0, double(std::max<qint64>(highest, 4)));
    counts->applyNiceNumbers();
    counts->setMinorTickCount(0);
    m_chart->addAxis(counts, Qt::AlignLeft);
    // Answers are a few of the numbers sent: on a scale of their own they do not lie flat on the floor.
    auto *answerCounts = new QValueAxis;
    answerCounts->setTitleText(QStringLiteral("回复"));
    answerCounts->setLabelFormat(QStringLiteral("%d"));
    // Set apart from the left scale, so a few answers still reach a visible height.
    answerCounts->setRange(0, double(std::max<qint64>(mostAnswers, 4)));
    answerCounts->applyNiceNumbers();
    answerCounts->setMinorTickCount(0);
    answerCounts->setGridLineVisible(false);
    m_chart->addAxis(answerCounts, Qt::AlignRight);
    // Both the series and the axes are already added to the chart when they are attached.
    outcomes->attachAxis(across);
    outcomes->attachAxis(counts);
    answers->attachAxis(across);
    answers->attachAxis(answerCounts);
    // The axes have just been created, so they take the palette colours now rather than waiting
    // for the next palette change.
    colourChart();
}

void TfrmSendStatistics::colourChart()
{
    // Setting the window's flags restyles it before the chart exists.
    if (!chtStats)
        return;
    // A skin is a style sheet: its colours reach this window through the palette, not the chart's theme.
    chtStats->ensurePolished();
    const QPalette colours = chtStats->palette();
    const QColor text = colours.color(QPalette::WindowText);
    QColor grid = text;
    // The grid and axis lines use the text colour at low opacity.
    grid.setAlpha(50);
    m_chart->setBackgroundBrush(colours.color(QPalette::Window));
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->legend()->setLabelColor(text);
    for (QAbstractAxis *axis : m_chart->axes()) {
        axis->setLabelsColor(text);
        axis->setTitleBrush(text);
        axis->setLinePenColor(grid);
        axis->setGridLineColor(grid);
    }
}

// The base class handles the event first; the chart is then recoloured after a palette or style
// change.
void TfrmSendStatistics::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        colourChart();
}

// The suggested name carries the dates of the last load, which the export writes.
void TfrmSendStatistics::btnExportClick()
{
    const QString suggested = QStringLiteral("发送统计%1-%2.xlsx")
                                  .arg(m_statistics.from.toString(QStringLiteral("yyyyMMdd")),
                                       m_statistics.to.toString(QStringLiteral("yyyyMMdd")));
    // The save dialog asks before it hands back a file that exists; the export replaces it only once the
    // new file is whole.
    const QString path = nelvo::prompts().saveFileName(QStringLiteral("导出统计"),
                                                       {QStringLiteral("Excel 2007 文件 (*.xlsx)"),
                                                        QStringLiteral("Excel 文件 (*.xls)"),
                                                        QStringLiteral("CSV 文件 (*.csv)")},
                                                       suggested);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    {
        nelvo::BusyScope busy;
        ExportSendStatistics(m_statistics, m_loginId, path);
    }
    // Shown only when ExportSendStatistics returns; an exception it raises leaves this method
    // first.
    ShowInfo(QStringLiteral("已经成功导出！"));
}
