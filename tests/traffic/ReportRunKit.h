#pragma once
// Helpers the traffic report tests share: the June 2003 criteria the sample
// folders are built for, and the lines of a CR LF text.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include "support/TestSupport.h"
#include "traffic/TrafficReportRun.h"

namespace yarvo::test {

// A detailed report of every call type from 12/06/2003 00:00:00 to
// 30/06/2003 23:59:59, ";"-separated, over env's working folder.
inline ReportCriteria juneReportCriteria(const TempEnv &env, TrafficKind kind, const RateFilterLists &rateFilter) {
    ReportCriteria c;
    c.kind = kind;
    c.startDate = QDate(2003, 6, 12);
    c.startTime = QTime(0, 0, 0);
    c.endDate = QDate(2003, 6, 30);
    c.endTime = QTime(23, 59, 59);
    c.buttons.fill(true);
    c.separator = ";";
    c.type = ReportType::Detalle;
    c.workingFolder = env.workingFolder();
    c.rateFilter = rateFilter;
    return c;
}

// A right-aligned report field followed by ";".
inline QByteArray F(const QByteArray &text, int width) { return text.rightJustified(width, ' ') + ";"; }

// The lines of a text whose every line ends in CR LF, without the CR LF.
inline QList<QByteArray> crlfLines(const QByteArray &text) {
    QList<QByteArray> out = text.split('\n');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    for (QByteArray &l : out) {
        EXPECT_TRUE(l.endsWith('\r'));
        l.chop(1);
    }
    return out;
}

}  // namespace yarvo::test
