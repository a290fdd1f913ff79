// The steps both twins of the remote signing client take the same way: the discovery call, and the
// failed answer of a call that did not come back.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <utility>

#include "clients/signing_service/call_trace.h"
#include "clients/transport/rest_api_client.h"
#include "core/logging/logger.h"
#include "core/utils/off_thread.h"
#include "core/utils/pauses.h"
#include "model/signing_service/tarvos_response_base.h"
#include "model/wire/wire_json.h"

namespace velmora::tarvos {

struct CallFailure {
    std::optional<QString> code;
    std::optional<QString> message;
};

// Only from a failed call's catch (...): traces the failure in flight and gives the code and message of
// its failed answer. A TarvosException shows its kind, code and message and keeps its code and message;
// any other failure shows "|EXC.EXC: <text>", is logged at SEVERE as "ERROR: <text>" when `severe`, and
// gets `otherCode` with its text, or no code and message without `otherCode`. A throw that is no
// std::exception passes on.
CallFailure traceCallFailure(TraceEvent& trace, const Logger& logger, bool severe,
                             const std::optional<QString>& otherCode);

// The same, as the failed answer itself (success false, elapsed 0).
template <typename Answer>
Answer failedCall(TraceEvent& trace, const Logger& logger, bool severe = true,
                  const std::optional<QString>& otherCode = std::nullopt) {
    const CallFailure failure = traceCallFailure(trace, logger, severe, otherCode);
    return failedAnswer<Answer>(failure.code, failure.message);
}

// The call's answer read as `Answer`. An answer large enough to have been parsed on a worker as it
// arrived (an account with the settings document: megabytes of text) is read on the pool as well, so the
// window's thread neither copies its texts nor decodes its certificates. Raises what Answer::fromJson
// raises, or wire::WireFormatError for a body that is no JSON object.
template <typename Answer>
QCoro::Task<Answer> readAnswer(RestResult result) {
    if (!result.parsed) co_return Answer::fromJson(result.jsonObject());
    auto reading = offThread([parsed = std::move(result.parsed)] {
        if (!parsed->error.isEmpty()) throw wire::WireFormatError(parsed->error);
        return Answer::fromJson(parsed->value);
    });
    Answer answer = co_await std::move(reading);
    co_return answer;
}

// The discovery call: `post` sends the twin's body to the discovery endpoint. Any failure gives
// Answer::discoveryDefault() and the discovery's own SEVERE trace line, beside the transport's line of
// a failed call.
template <typename Answer, typename Trace, typename Post>
QCoro::Task<Answer> discover(const Logger& logger, Post post) {
    Trace trace(QStringLiteral("TARVOS.DISCOVERY "));
    std::optional<QString> transport;
    try {
        auto call = post();
        const RestResult result = co_await std::move(call);
        transport = result.toString();
        co_return Answer::fromJson(result.jsonObject());
    } catch (...) {
        passOnCancellation();
        traceCallFailure(trace, logger, true, std::nullopt);
    }
    trace.traceCall(logger, std::nullopt, transport);
    co_return Answer::discoveryDefault();
}

}  // namespace velmora::tarvos
