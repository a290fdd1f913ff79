// One summary line per traced operation: the trace tag, "|"-separated details, and the elapsed time.
#pragma once

#include <QString>
#include <QStringView>
#include <exception>

#include "core/logging/logger.h"

namespace velmora {

class TraceEvent {
public:
    explicit TraceEvent(const QString& tag);

    TraceEvent& append(const QString& value) {
        _buffer += value;
        return *this;
    }
    TraceEvent& append(const char* value) { return append(QString::fromUtf8(value)); }
    TraceEvent& append(qint64 value) { return append(QString::number(value)); }
    TraceEvent& append(int value) { return append(QString::number(value)); }
    TraceEvent& append(bool value) {
        return append(value ? QStringLiteral("true") : QStringLiteral("false"));
    }

    // "|EXC.<kind>: " then "<code>-<message>" for a coded failure or the text of any other. The kind
    // comes from the exception's family unless the caller names one.
    TraceEvent& appendException(const std::exception& e);
    TraceEvent& appendException(const std::exception& e, const QString& kind);
    // "|EXC.TIO:" and the time-out in seconds.
    TraceEvent& appendTimeout(int seconds);

    // The trace line: buffer, "|MILLS:" and the elapsed milliseconds.
    QString debug() const;
    // The buffer without the elapsed time.
    QString toString() const { return _buffer; }
    // The buffer as it stands, without a copy (valid until the next append).
    QStringView text() const { return _buffer; }
    // Milliseconds since the trace began.
    qint64 elapsedMs() const;
    // Logs the trace line at FINE on the logger (built only when FINE is admitted).
    void traceCall(const Logger& logger) const;

private:
    QString _buffer;
    qint64 _start;
};

}  // namespace velmora
