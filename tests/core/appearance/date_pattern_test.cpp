// Dates formatted by Unicode date patterns.
#include "core/appearance/date_pattern.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

using namespace velmora;

// Runs each pattern in a table through formatDatePattern() and compares the whole text, so
// padding, quoting and copied characters are checked together.
TEST(DatePattern, UnicodeLettersQuotesAndOtherCharacters) {
    // Single-digit fields show padding (d gives 5, dd gives 05); 42 ms shows that S counts
    // fraction digits: 042 gives 0, 04 or 0420.
    const QDateTime afternoon(QDate(2026, 3, 5), QTime(14, 7, 9, 42));  // a Thursday
    // Half past midnight: hour 0 must read 12 AM with hh.
    const QDateTime night(QDate(2026, 12, 31), QTime(0, 30, 0, 999));
    // A doubled quote yields one apostrophe, inside quoted text or outside it.
    const std::vector<std::tuple<QDateTime, QString, QString>> cases = {
        {afternoon, "dd-MM-yyyy HH:mm:ss", "05-03-2026 14:07:09"},
        {afternoon, "dd-MM-yyyy HH:mm:ss.SSS EEE a", "05-03-2026 14:07:09.042 Thu PM"},
        {afternoon, "d/M/yy h:m:s S", "5/3/26 2:7:9 0"},
        {afternoon, "EEEE d MMMM y, MMM", "Thursday 5 March 2026, Mar"},
        {afternoon, "'at' HH 'o''clock'", "at 14 o'clock"},
        {afternoon, "yyyy-MM-dd'T'HH''", "2026-03-05T14'"},
        {afternoon, "SSSS|SS", "0420|04"},
        {afternoon, "Q x %", "Q x %"},  // letters without a field here are copied
        {night, "hh:mm a, EEEEE", "12:30 AM, T"},
        {night, "SSS", "999"},
        {afternoon, "", ""},
    };
    for (const auto& [time, pattern, expected] : cases)
        EXPECT_EQ(formatDatePattern(time, pattern), expected) << qPrintable(pattern);
}
