#pragma once
// The search statement of the send record browsers: bounds on SendDate and DelayDate, a Flag choice
// and a part of a phone number.

#include "SqlDialect.h"
#include "SqlStatement.h"

#include <QString>

class TRecordFilter
{
public:
    TMessageKind kind = TMessageKind::Sms;
    // The connection string names the Jet or ACE provider (the settings' IsAccess).
    bool isAccess = false;
    // Date texts as the editors show them; a null or empty text is an open bound.
    QString sendFrom;
    QString sendTo;
    QString delayFrom;
    QString delayTo;
    // -1 for every row, otherwise the Flag value 0, 1 or 2.
    int flag = -1;
    // Part of a phone number; empty for every number.
    QString phone;

    // "select * from SendSms  where 1=1 " followed by the conditions; dates and the phone pattern are
    // bound values. An Access date is written CDATE(?) in both browsers. The MMS table is spelt
    // "SendMms" as the table scripts create it: servers on Linux compare table names with their case.
    TSqlStatement build() const;
};
