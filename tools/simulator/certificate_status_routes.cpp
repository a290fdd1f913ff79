// The simulator's certificate-status table and the verification path that answers from it.
#include "certificate_status_routes.h"

#include <QFile>
#include <QString>

#include "simulator_server.h"
#include "test_ca.h"

namespace velmora::sim {

namespace {

// Answers a certificate verification request from a JSON table in the state folder. The route
// decodes the base64 certificate, certificateStatusEntry describes it and looks its serial up in a
// table read afresh for the call, and the row then rewrites the validity or revocation members. No
// state is held between calls. Bad input ends in refusal 009 and a FAIL row in 098.
const char* const kTableFile = "/certificate-status.json";

Json readTable(const SimulatorState& state) {
    QFile file(state.folder() + QString::fromLatin1(kTableFile));
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    const QByteArray bytes = file.readAll();
    // The false argument turns parse exceptions off: broken text gives a discarded value, which is
    // no object, so it ends as an empty table like a file that cannot be opened.
    Json table = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return table.is_object() ? table : Json::object();
}

std::string textOf(const Json& object, const char* key, const char* fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

}  // namespace

std::optional<Json> certificateStatusEntry(const SimulatorState& state, const QByteArray& der) {
    Json entry = TestCa::describeCertificate(der);
    const Json table = readTable(state);
    const auto row = table.find(entry["serialNumber"].get<std::string>());
    // Without a usable row the entry stays as describeCertificate made it. So it does for a status
    // that matches none of the cases below; the comparison is exact, so "expired" in small letters
    // changes nothing.
    if (row == table.end() || !row->is_object()) return entry;
    const std::string status = textOf(*row, "status", "GOOD");
    if (status == "FAIL") return std::nullopt;
    if (status == "EXPIRED") {
        entry["validity"] = "INVALID";
        entry["statusDetail"] = "Certificate expired";
    } else if (status == "SUSPENDED") {
        // A suspension is reported as a revocation with the reason certificateHold; the row's own
        // reason is not read here.
        entry["revocation"] = "REVOKED";
        entry["revocationReason"] = "certificateHold";
        entry["revocationDate"] = textOf(*row, "revocationDate", "");
    } else if (status == "REVOKED") {
        entry["revocation"] = "REVOKED";
        entry["revocationReason"] = textOf(*row, "reason", "aACompromise");
        entry["revocationDate"] = textOf(*row, "revocationDate", "");
    }
    return entry;
}

void registerCertificateStatusRoutes(SimulatorServer& server) {
    SimulatorState& state = server.state();
    server.addRoute(
        QStringLiteral("POST"), QStringLiteral("/v1/sign/signature/verifyCertificate"),
        [&state](const SimRequest& request) {
            const Json ask = request.json.is_object() && request.json.contains("CertificateRequest")
                                 ? request.json["CertificateRequest"]
                                 : Json();
            const std::string text =
                ask.is_object() && ask.contains("certificateB64") && ask["certificateB64"].is_string()
                    ? ask["certificateB64"].get<std::string>()
                    : std::string();
            // Without the abort flag Qt skips characters outside the base64 alphabet and decodes
            // the rest. Empty text decodes without error, hence the extra isEmpty test.
            const auto der = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                            QByteArray::AbortOnBase64DecodingErrors);
            if (!der || (*der).isEmpty())
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Invalid certificate"));
            std::optional<Json> entry;
            // Caught here, bytes that are no certificate give refusal 009; uncaught, the exception
            // would reach handleRequest and become a 500.
            try {
                entry = certificateStatusEntry(state, *der);
            } catch (const std::exception&) {
                return SimResponse::refusal(QStringLiteral("009"), QStringLiteral("Invalid certificate"));
            }
            if (!entry)
                return SimResponse::refusal(QStringLiteral("098"),
                                            QStringLiteral("Certificate status not available"));
            Json body = Json::object();
            body["success"] = true;
            body["elapsed"] = 12;
            body["trustChain"] = Json::array({*entry});
            return SimResponse::json(body);
        },
        true);
}

}  // namespace velmora::sim
