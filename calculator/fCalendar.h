#pragma once

// The month calendar opened from the result rows of the main window.
//   ShowCalendarForValue(valueText)   what btnCalBezPresunuClick / btnCalSPresunemClick run with
//                                     the text of labBezPresunu / labSPresunem

#include "platform/core/DateTime.h"
#include "platform/forms/Form.h"

class QCalendarWidget;

class TfKalendar : public forms::Form {
    Q_OBJECT
public:
    explicit TfKalendar(QWidget *owner = nullptr);

    QCalendarWidget *vKalendar() const { return fvKalendar; }
    void setDate(TDateTime date);

    Q_INVOKABLE void FormKeyDown(QObject *sender, QKeyEvent *event);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCalendarWidget *fvKalendar;
};

// Nothing for an empty text (a result that cannot be determined); otherwise the text read as a
// date with the program's format settings (EConvertError when it is none), shown modally over
// the main window.
void ShowCalendarForValue(const QString &valueText);
