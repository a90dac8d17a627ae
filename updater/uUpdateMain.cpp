/*
 * Builds the updater window and serves as the UpdateView of its TUpdateFlow: a picture panel on
 * the left, a two-page stack with the step list and a read-only error text, and Next and Cancel
 * buttons. Next hands control to the flow, which changes rows, buttons and pages through the
 * overridden view methods. Cancel's enabled state also governs closing: while the flow has it
 * disabled, closeEvent refuses. Finish sets m_ending before closing so the window can end even
 * then. Each row keeps its image number in an item data role beside the icon drawn by RowIcon.
 */
#include "uUpdateMain.h"

#include "ApplicationTitle.h"
#include "ProgramFolder.h"
#include "Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each row stores its image number under this role beside the icon.
constexpr int kImageRole = Qt::UserRole;
// The panel and its picture share this width.
constexpr int kPanelWidth = 120;

// The decoration of the left panel: a download arrow over the product's blue.
QPixmap panelPicture(const QSize &size)
{
    // The gradient fills the whole pixmap before anything else is drawn, so its uninitialised
    // contents never show.
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(0x2f, 0x7b, 0xd0));
    gradient.setColorAt(1, QColor(0x14, 0x3e, 0x75));
    painter.fillRect(pixmap.rect(), gradient);
    // The centre sits 20 px above the middle to leave room for the caption 56 px below it.
    const QPointF centre(size.width() / 2.0, size.height() / 2.0 - 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(centre, 44, 44);
    painter.setBrush(Qt::white);
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-10, -28));
    arrow.lineTo(centre + QPointF(10, -28));
    arrow.lineTo(centre + QPointF(10, 0));
    arrow.lineTo(centre + QPointF(24, 0));
    arrow.lineTo(centre + QPointF(0, 26));
    arrow.lineTo(centre + QPointF(-24, 0));
    arrow.lineTo(centre + QPointF(-10, 0));
    arrow.closeSubpath();
    painter.drawPath(arrow);
    painter.fillRect(QRectF(centre + QPointF(-26, 32), QSizeF(52, 6)), Qt::white);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(11);
    font.setBold(true);
    painter.setFont(font);
    // A 30 px band across the full panel width, centred text.
    painter.drawText(QRect(0, int(centre.y()) + 56, size.width(), 30), Qt::AlignCenter,
                     QStringLiteral("在线升级"));
    return pixmap;
}

} // namespace

QIcon TfrmUpdateMain::RowIcon(int image)
{
    // Indexed by image: Working blue, Done green, Failed red; the order must follow the RowImage
    // values 0, 1, 2.
    const QColor colours[] = {QColor(0x1e, 0x6f, 0xd9), QColor(0x2e, 0x9d, 0x3a), QColor(0xd0, 0x2b, 0x2b)};
    // Out-of-range images, such as the -1 of the fixed rows, get an empty icon.
    if (image < 0 || image > 2)
        return {};
    QPixmap pixmap(16, 16);
    // Transparent so the corners outside the circle stay clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours[image]);
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    if (image == updater::UpdateView::Working) {
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(12, 8), QPointF(6, 12)}));
    } else if (image == updater::UpdateView::Done) {
        painter.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 5)}));
    } else {
        painter.drawLine(QPointF(5, 5), QPointF(11, 11));
        painter.drawLine(QPointF(11, 5), QPointF(5, 11));
    }
    return QIcon(pixmap);
}

TfrmUpdateMain::TfrmUpdateMain(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      m_flow(*this, ProgramFolder())
{
    setObjectName(QStringLiteral("frmUpdateMain"));
    setWindowTitle(QStringLiteral("在线升级"));
    setFixedSize(474, 285);

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedWidth(kPanelWidth);
    img1 = new QLabel(pnl1);
    img1->setObjectName(QStringLiteral("img1"));
    // height() is the fixed 285 set above, so setFixedSize must come first.
    img1->setPixmap(panelPicture(QSize(kPanelWidth, height())));
    auto *panelLayout = new QVBoxLayout(pnl1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(img1);

    pgc1 = new QStackedWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));

    lv_files = new QTreeWidget;
    lv_files->setObjectName(QStringLiteral("lv_files"));
    lv_files->setColumnCount(1);
    lv_files->setHeaderLabels({QStringLiteral("升级步骤 （请单击‘下一步’按钮，开始升级）")});
    lv_files->header()->setStretchLastSection(true);
    lv_files->setRootIsDecorated(false);
    lv_files->setSelectionMode(QAbstractItemView::NoSelection);
    lv_files->setFocusPolicy(Qt::NoFocus);
    lv_files->setTextElideMode(Qt::ElideMiddle);
    // Rows 0 and 1, without an image, are the connection and download steps the flow marks by
    // index.
    AddRow(QStringLiteral(" 连接到服务器"), -1);
    AddRow(QStringLiteral(" 下载最新版本"), -1);
    pgc1->addWidget(lv_files);

    mmo1 = new QPlainTextEdit;
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setReadOnly(true);
    pgc1->addWidget(mmo1);
    pgc1->setCurrentIndex(0);

    btn_next = new QPushButton(QStringLiteral("下一步"), this);
    btn_next->setObjectName(QStringLiteral("btn_next"));
    btn_next->setDefault(true);
    btn_cannel = new QPushButton(QStringLiteral("取 消"), this);
    btn_cannel->setObjectName(QStringLiteral("btn_cannel"));
    connect(btn_next, &QPushButton::clicked, this, &TfrmUpdateMain::btn_nextClick);
    connect(btn_cannel, &QPushButton::clicked, this, &TfrmUpdateMain::btn_cannelClick);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(btn_next);
    buttons->addWidget(btn_cannel);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(10, 10, 10, 10);
    right->setSpacing(8);
    right->addWidget(pgc1, 1);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl1);
    layout->addLayout(right, 1);

    // Runs last, once the window is built.
    m_flow.FormCreate();
}

void TfrmUpdateMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centres the window on the primary screen each time it is shown.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmUpdateMain::closeEvent(QCloseEvent *event)
{
    // While a request runs the flow still owns the window.
    if (!m_ending && !btn_cannel->isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmUpdateMain::btn_nextClick()
{
    // Only the step page starts a run; after the error page, Next does nothing.
    if (pgc1->currentIndex() != 0)
        return;
    m_flow.Run();
}

void TfrmUpdateMain::btn_cannelClick()
{
    // close() goes through closeEvent, so Cancel obeys the same rule as the title bar.
    close();
}

int TfrmUpdateMain::RowCount() const
{
    return lv_files->topLevelItemCount();
}

int TfrmUpdateMain::AddRow(const QString &caption, int image)
{
    auto *item = new QTreeWidgetItem(lv_files, {caption});
    item->setData(0, kImageRole, image);
    item->setIcon(0, RowIcon(image));
    lv_files->scrollToItem(item);
    // The new item is appended last, so its index is the count minus one.
    return RowCount() - 1;
}

void TfrmUpdateMain::SetRowCaption(int row, const QString &caption)
{
    // An out-of-range row gives no item and is ignored.
    if (QTreeWidgetItem *item = lv_files->topLevelItem(row))
        item->setText(0, caption);
}

void TfrmUpdateMain::SetRowImage(int row, int image)
{
    if (QTreeWidgetItem *item = lv_files->topLevelItem(row)) {
        item->setData(0, kImageRole, image);
        item->setIcon(0, RowIcon(image));
    }
}

void TfrmUpdateMain::SetButtons(bool nextEnabled, bool cancelEnabled)
{
    btn_next->setEnabled(nextEnabled);
    btn_cannel->setEnabled(cancelEnabled);
}

void TfrmUpdateMain::ShowErrorPage(const QString &text)
{
    mmo1->setPlainText(text);
    pgc1->setCurrentIndex(1);
}

void TfrmUpdateMain::ReportError(const QString &text)
{
    nelvo::prompts().message(nelvo::applicationTitle(), text, nelvo::Prompts::Icon::Error);
}

void TfrmUpdateMain::Finish()
{
    // Set before close() so closeEvent accepts even with Cancel disabled.
    m_ending = true;
    close();
}
