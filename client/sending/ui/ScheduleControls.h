#pragma once

class QComboBox;
class QDateEdit;
class QWidget;

struct ScheduleControls
{
    QDateEdit *date;
    QComboBox *hour;
    QComboBox *minute;
};

// Lays out the date, the hour and the minute (in steps of five) of a scheduled send in the panel, as both
// send windows show them; the controls carry the names the windows and their tests look for.
ScheduleControls BuildScheduleControls(QWidget *panel);
