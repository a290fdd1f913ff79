// The progress of one standalone signing run, polled by the workspace every 200 ms.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/bloc/poller.h"

namespace velmora::standalone {

// processing: a run is under way, or none has started; failed: nothing was signed; signed: the documents
// were signed and reloaded; completing: the workspace reloads them; completed: the run is over; error:
// signed, but saving or reloading failed.
enum class SignProgressStatusType { processing, failed, signed_, completing, completed, error };

QString toString(SignProgressStatusType type);

class SignProgressStatus {
public:
    // A new run of n steps.
    void init(int n);
    // One step: the trace line "ON.PROCESSING.PERCENT <tag>|<count>|<step>|<old>|<new>"; the progress
    // stays at 1 once reached.
    void percentStep(const QString& tag);
    // The progress clamped to 0..1 as a whole percentage and " %".
    QString percentStatusTxt() const;
    // A new poll: every 200 ms `onReading` receives the status and answers true at a final value; it
    // stops by itself after 10000 readings.
    std::unique_ptr<Poller> check(std::function<bool(SignProgressStatusType)> onReading) const;

    int count = 10;
    SignProgressStatusType status = SignProgressStatusType::processing;
    double percent = 0;
    double step = 0.05;
};

}  // namespace velmora::standalone
