// Reading the case and document answers.
#include "v3/calvix/calvix_case_response.h"

namespace velmora {

using namespace calvix;

// Turns case and document answers into response objects, with ready-made empty and error forms
// beside the parsed one. Both fromJson readers let readBase settle success first and stop there
// for a refused answer or a null map, so the payload is read only from a successful one.
CalvixCaseResponse CalvixCaseResponse::empty() {
    CalvixCaseResponse r;
    r.setEmpty();
    return r;
}

CalvixCaseResponse CalvixCaseResponse::error(const QString& code, const QString& message) {
    CalvixCaseResponse r;
    r.setError(code, message);
    return r;
}

CalvixCaseResponse CalvixCaseResponse::fromJson(const Json* map) {
    CalvixCaseResponse r;
    r.readBase(map);
    if (!r.success || !map) return r;
    readText(*map, "processB64", r.processB64);
    // The encoded case takes precedence: when it is filled, a plain process object in the same
    // answer is not even type-checked.
    if (!r.processB64.isEmpty()) {
        r.process = CalvixCase::fromJson(decodeBase64JsonObject(r.processB64));
        return r;
    }
    if (const Json* process = wire::optObject(*map, "process")) r.process = CalvixCase::fromJson(*process);
    return r;
}

CalvixContentResponse CalvixContentResponse::empty() {
    CalvixContentResponse r;
    r.setEmpty();
    return r;
}

CalvixContentResponse CalvixContentResponse::error(const QString& code, const QString& message) {
    CalvixContentResponse r;
    r.setError(code, message);
    return r;
}

CalvixContentResponse CalvixContentResponse::fromJson(const Json* map) {
    CalvixContentResponse r;
    r.readBase(map);
    if (!r.success || !map) return r;
    // A missing or null document leaves the answer successful without one, while a value of
    // another type throws WireFormatError.
    if (const Json* document = wire::optObject(*map, "document"))
        r.document = CalvixDocument::fromJson(*document);
    return r;
}

}  // namespace velmora
