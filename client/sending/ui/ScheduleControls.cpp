/*
 * Builds the scheduled-send row in a panel with no margins: a calendar date, then the hour and
 * minute boxes, each followed by its unit label. It returns the three input controls.
 */
#include "ScheduleControls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>

namespace {

QComboBox *twoDigitChoice(QWidget *panel, const char *name, int end, int step)
{
    auto *box = new QComboBox(panel);
    box->setObjectName(QString::fromLatin1(name));
    // Items are zero-padded values from 0 up to below end, by step: 24 and 1 give 00 to 23, and 60
    // and 5 give 00, 05 up to 55.
    for (int value = 0; value < end; value += step)
        box->addItem(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
    return box;
}

} // namespace

ScheduleControls BuildScheduleControls(QWidget *panel)
{
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *date = new QDateEdit(panel);
    date->setObjectName(QStringLiteral("datScheDate"));
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    QComboBox *hour = twoDigitChoice(panel, "cbbHour", 24, 1);
    QComboBox *minute = twoDigitChoice(panel, "cbbMin", 60, 5);
    layout->addWidget(date);
    layout->addWidget(hour);
    layout->addWidget(new QLabel(QStringLiteral("时"), panel));
    layout->addWidget(minute);
    layout->addWidget(new QLabel(QStringLiteral("分"), panel));
    return {date, hour, minute};
}
