// What both twins' TarvosRepository share: the discovery step with its trace, the login loop over the
// enabled services with its trace, the stop codes, the choice between the kept answer and a new
// failure, and loading the settings document of a successful login into GlobalSettings. The twins keep
// what their discovery does with the answer and what each endpoint records of a login.
#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <vector>

#include "clients/signing_service/call_text.h"
#include "clients/signing_service/endpoint_list.h"
#include "core/logging/logger.h"
#include "core/logging/trace_event.h"
#include "core/settings/global_settings.h"
#include "core/utils/pauses.h"
#include "model/signing_service/tarvos_exception.h"

namespace velmora::tarvos {

// The logger of both TarvosRepository twins.
const Logger& repositoryLogger();

// "010", "019", "028", "027": a failure that ends the loop (when it is not the loop's first failure).
bool isStopCode(const std::optional<QString>& code);

// A failed answer of one endpoint: the first failure is kept and the loop goes on without looking at its
// code; a later failure with a stop code ends the loop (true). `Answer` has `placeholder` and
// `errorCode`.
template <typename Answer>
bool keepOrStop(Answer& kept, const Answer& answer) {
    if (kept.placeholder) {
        kept = answer;
        return false;
    }
    return isStopCode(answer.errorCode);
}

// Fills GlobalSettings from the account's Base64 settings document, or from the default settings asset
// when that gives nothing; answers the trace detail "|SETTINGS.SERVER" or "|SETTINGS.DEFAULT". A
// document of the wrong shape raises. The document (megabytes with its images) is decoded and read on
// the pool; only the finished settings are installed on the window's thread, unless `owner`'s scope was
// cancelled meanwhile (then TaskCancelled, and the settings stay as they were).
QCoro::Task<QString> loadLoginSettings(QString settingsB64, TaskToken owner = {});

// The discovery under its trace line ("DISCOVERY: ", the enabled codes, the number of services
// announced): `call()` asks the discovery endpoint and `take(answer)` applies the answer to the twin's
// endpoints. Never fails: a failure is traced and logged at SEVERE.
template <typename Enabled, typename Call, typename Take>
QCoro::Task<> tracedDiscovery(const Logger& logger, const Enabled& enabled, Call call, Take take) {
    TraceEvent trace(QStringLiteral("DISCOVERY: "));
    appendEnabledCodes(trace, enabled);
    try {
        auto asking = call();
        const auto answer = co_await std::move(asking);
        trace.append(QStringLiteral("|DISCOVERY.N: ")).append(static_cast<qint64>(answer.services.size()));
        take(answer);
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        VLOG_SEVERE(logger, QStringLiteral("ERROR: ") + errorText(e));
    }
    trace.traceCall(logger);
}

// The login loop: each endpoint in order becomes `*current` and is asked (`ask(endpoint)`) until one
// knows the signer; that one stays current, the settings document of its answer is loaded and the
// answer is given. Otherwise the answer keepOrStop kept or stopped at (the placeholder for no
// endpoint). `answered(endpoint, success)` lets the twin record each answer on its endpoint. Each
// endpoint's outcome is appended to `trace` (codes and messages only). A loop for an `owner` (which `ask`
// passes to its calls) ends with TaskCancelled once the owner's scope is cancelled.
template <typename Answer, typename Endpoint, typename Ask, typename Answered>
QCoro::Task<Answer> loginLoop(TraceEvent* trace, std::vector<Endpoint> endpoints, Endpoint* current, Ask ask,
                              Answered answered, TaskToken owner = {}) {
    Answer kept = Answer::empty();
    for (const auto& endpoint : endpoints) {
        *current = endpoint;
        auto call = ask(endpoint);
        Answer answer = co_await std::move(call);
        if (owner.cancelled()) throw TaskCancelled{};
        answered(*endpoint, answer.isSuccess());
        if (answer.isSuccess()) {
            *current = endpoint;
            auto settings = loadLoginSettings(answer.settingsB64, owner);
            trace->append(co_await std::move(settings));
            trace->append(QStringLiteral("|LOGGON: ") + endpoint->code() + QLatin1Char('|') +
                          GlobalSettings::instance().toString());
            co_return answer;
        }
        trace->append(QLatin1Char('|') + endpoint->code() + QLatin1Char('|') + orNull(answer.errorCode) +
                      QLatin1Char('-') + orNull(answer.errorMessage));
        if (keepOrStop(kept, answer)) co_return answer;
    }
    co_return kept;
}

// Runs a login (`loop(trace)`, a task of the answer) under its trace line `tag`; an unexpected error is
// traced, logged at SEVERE and raised as TarvosException "C010".
template <typename Answer, typename Loop>
QCoro::Task<Answer> tracedLogin(QString tag, const Logger& logger, Loop loop) {
    TraceEvent trace(tag);
    std::optional<Answer> result;
    std::optional<TarvosException> failure;
    try {
        auto running = loop(&trace);
        result = co_await std::move(running);
    } catch (const std::exception& e) {
        trace.append(QStringLiteral("|EXC.EXC: ") + errorText(e));
        VLOG_SEVERE(logger, QStringLiteral("ERROR: ") + errorText(e));
        failure = TarvosException(QStringLiteral("C010"), errorText(e));
    }
    trace.traceCall(logger);
    if (failure) throw *failure;
    co_return std::move(*result);
}

}  // namespace velmora::tarvos
