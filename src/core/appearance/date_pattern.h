// Dates formatted by a Unicode date pattern (the pattern language of the settings documents' "date"):
// runs of one pattern letter form one field, text in single quotes and characters that are no pattern
// letter are copied.
#pragma once

#include <QDateTime>
#include <QString>

namespace velmora {

// Fields: d (day), M (month; MMM, MMMM names), y (year; yy two digits), H (0-23), h (1-12), m, s, S
// (fraction of the second, one digit per letter), E (weekday name; EEEE full, EEEEE one letter), a
// (AM/PM). Names are English. Other letters are copied as they stand; '' is a single quote.
QString formatDatePattern(const QDateTime& time, const QString& pattern);

}  // namespace velmora
