/*
 * Builds the sending container: a widget whose tabs sit along the bottom holds the ordinary
 * sending form, the spreadsheet form and an empty long-message page that stays hidden. Both forms
 * share the caller's web facade and data, and only the ordinary form takes the log.
 */
#include "uit_SendSMSAll.h"

#include "uit_ExcelSMS.h"
#include "uit_SendSMS.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmSendSMSAll::TfrmSendSMSAll(TwebInterFace &web, TdmData &data, TLogMgr *log, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSendSMSAll"));
    pgSMSType = new QTabWidget(this);
    pgSMSType->setObjectName(QStringLiteral("pgSMSType"));
    pgSMSType->setTabPosition(QTabWidget::South);
    frmSendSMS = new TfrmSendSMS(web, data, log, pgSMSType);
    pgSMSType->addTab(frmSendSMS, QStringLiteral("发普通短信"));
    frmExcelSMS = new TfrmExcelSMS(web, data, pgSMSType);
    pgSMSType->addTab(frmExcelSMS, QStringLiteral("发Excel短信"));
    tabLongSMS = new QWidget(pgSMSType);
    tabLongSMS->setObjectName(QStringLiteral("tabLongSMS"));
    pgSMSType->addTab(tabLongSMS, QStringLiteral("发送长短信"));
    // Index 2 is the third page added, the empty one.
    pgSMSType->setTabVisible(2, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pgSMSType);
}
