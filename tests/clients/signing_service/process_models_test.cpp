// Process twins of the remote signing answers, account models and requests.
#include <gtest/gtest.h>

#include "clients/signing_service/process/tarvos_requests.h"
#include "clients/signing_service/process/tarvos_responses.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/environment_properties.h"
#include "model/signing_service/process/signer_certificate.h"
#include "model/signing_service/process/signer_perm.h"
#include "model/signing_service/process/signer_token.h"
#include "model/wire/wire_json.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using Json = nlohmann::ordered_json;

namespace {

// Feeds hand-written JSON to the process answers and account models, and compares the request
// bodies with exact texts; no server takes part. The helper turns a certificate fixture into the
// Base64 text that the signer answer and the certificate model both read. The answer and model
// tests stand alone, while the request test runs on the services fixture, because its bodies take
// in program-wide values that it sets first.
QString signerCertificateB64() {
    return QString::fromLatin1(test::readFile(test::fixturePath("clients/signer.der")).toBase64());
}

TEST(ProcessTarvosResponses, SuccessIsAssumedOnlyWithoutAnErrorCode) {
    struct Case {
        const char* json;
        bool success;
    };
    // Without a success key, an errorCode that is absent, null or empty counts as no error, so the
    // first three rows succeed and "010" fails. A written success key decides alone: the fifth row
    // succeeds in spite of its code.
    const Case cases[] = {
        {R"({})", true},
        {R"({"errorCode":null})", true},
        {R"({"errorCode":""})", true},
        {R"({"errorCode":"010","errorMessage":"refused"})", false},
        {R"({"success":true,"errorCode":"010"})", true},
        {R"({"success":false})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(process::TarvosResponse::fromJson(Json::parse(c.json)).success, c.success) << c.json;
    // Wrong types are refused, not converted: the text "true" is no boolean, and 1.5 is no whole
    // number.
    EXPECT_THROW(process::TarvosResponse::fromJson(Json::parse(R"({"success":"true"})")),
                 wire::WireFormatError);
    EXPECT_THROW(process::TarvosResponse::fromJson(Json::parse(R"({"elapsed":1.5})")), wire::WireFormatError);
}

TEST(ProcessTarvosResponses, OwnKeysAreReadOnlyWithoutErrorCodeAndDescribeThemselves) {
    const auto refused = process::TarvosOpenSessionResponse::fromJson(
        Json::parse(R"({"success":false,"errorCode":"019","sessionId":"s1"})"));
    // The JSON does carry "s1", but the answer has an error code, so the id is left unset. The
    // absent error message appears as "null" in the description.
    EXPECT_FALSE(refused.sessionId);
    EXPECT_EQ(refused.toString(), "FAILED 019 - null");
    const auto opened = process::TarvosOpenSessionResponse::fromJson(Json::parse(R"({"sessionId":"s1"})"));
    // The session id is a secret: it is never written out.
    EXPECT_EQ(opened.toString(), "SUCCESS: ********");

    // The certificate answer needs its chain.
    EXPECT_THROW(process::TarvosVerifyCertificateResponse::fromJson(Json::parse(R"({"success":true})")),
                 wire::WireFormatError);
    const auto chain = process::TarvosVerifyCertificateResponse::fromJson(
        Json::parse(R"({"success":true,"trustChain":[{"status":"PASSED","serialNumber":"1"},{}]})"));
    // The number is the length of the chain: the second element, an empty object, is accepted and
    // counted too.
    EXPECT_EQ(chain.toString(), "SUCCESS: 2");
    EXPECT_EQ(process::TarvosVerifyCertificateResponse::error("C002", "x").toString(), "FAILED C002 - x");

    // The description tells only the outcome; the signature text stays out of it.
    EXPECT_EQ(process::TarvosSignCADESResponse::fromJson(Json::parse(R"({"signature":"AA=="})")).toString(),
              "SUCCESS");
    EXPECT_EQ(process::TarvosSendMeOTPResponse::fromJson(Json::parse(R"({"uuid":"u"})")).toString(),
              "TarvosSendMeOTPResponse");
}

TEST(ProcessTarvosResponses, GetSignerKeepsThreeFieldsButChecksTheAccount) {
    Json body = Json::parse(R"({"success":true,"userId":"u1","customerCode":"C1","email":"a@b",
        "token":{"type":"online"},"permissions":{"signMax":"10"},"settingsB64":null})");
    // The certificate is added here because its text comes from the fixture at run time. The
    // answer must get through the certificate, token and permissions before its own three fields
    // can be checked.
    body["certificate"] = {{"certificates", {signerCertificateB64().toStdString()}}};
    const auto answer = process::TarvosGetSignerResponse::fromJson(body);
    EXPECT_EQ(answer.userId, "u1");
    EXPECT_EQ(answer.customerCode, "C1");
    EXPECT_EQ(answer.settingsB64, "");
    EXPECT_FALSE(answer.placeholder);
    EXPECT_EQ(answer.toString(), "SUCCESS: u1 - C1");

    body["certificate"] = {{"certificates", {"bm90IGEgY2VydGlmaWNhdGU="}}};
    // An entry that cannot be read as a certificate fails the whole answer, although the
    // certificate is not among the fields checked above.
    EXPECT_ANY_THROW(process::TarvosGetSignerResponse::fromJson(body));
    // An empty certificate object reads without error, which leaves the numeric email as the one
    // cause of the next failure.
    body["certificate"] = Json::object();
    body["email"] = 3;
    EXPECT_THROW(process::TarvosGetSignerResponse::fromJson(body), wire::WireFormatError);

    // The placeholder stands for an answer nobody gave: its flag is set, elapsed is -1 and success
    // is false, whereas the parsed answer above has the flag unset.
    const auto placeholder = process::TarvosGetSignerResponse::empty();
    EXPECT_TRUE(placeholder.placeholder);
    EXPECT_EQ(placeholder.elapsed, -1);
    EXPECT_FALSE(placeholder.success);
}

TEST(ProcessTarvosModels, AccountModelsAcceptAbsentKeys) {
    const auto token =
        process::SignerToken::fromJson(Json::parse(R"({"type":"online","device":"EXTERNALONESPAN"})"));
    EXPECT_TRUE(token.isOnline());
    EXPECT_TRUE(token.isOnespan());
    EXPECT_FALSE(token.isAlphanumeric());
    EXPECT_THROW(process::SignerToken::fromJson(Json::parse(R"({"id":5})")), wire::WireFormatError);

    auto perm = process::SignerPerm::fromJson(Json::parse(R"({"signMax":"10","signNumber":"4"})"));
    EXPECT_EQ(perm.tsaMax, "");
    // The counters arrive as texts and are subtracted as numbers: 10 allowed less 4 used leaves 6,
    // so the signatures are not exhausted.
    EXPECT_EQ(perm.usableSignature(), 6);
    EXPECT_FALSE(perm.exaustedSignature());

    Json certificate = {{"serialNumber", "1"}, {"certificates", {signerCertificateB64().toStdString()}}};
    const auto parsed = process::SignerCertificate::fromJson(certificate);
    ASSERT_EQ(parsed.certificates.size(), 1u);
    // The fixture went in as Base64 and has to come out byte for byte the same.
    EXPECT_EQ(parsed.certificates[0].der, test::readFile(test::fixturePath("clients/signer.der")));
    EXPECT_TRUE(process::SignerCertificate::fromJson(Json::object()).certificates.empty());
}

using ProcessTarvosRequests = test::ServicesTest;

TEST_F(ProcessTarvosRequests, BodiesKeepTheirKeyOrderAndMaskTheirDescription) {
    // The version, revision and experience are read from program-wide state, so all three must be
    // set before a body is built.
    EnvironmentProperties::instance().apiVersion = "7.1";
    AppEngine::setRevisionForTests("1.0.0.1");
    experience = "v3";
    process::OpenSessionRequest open{"u1", "pw", "123456"};
    EXPECT_EQ(open.toJson().dump(),
              R"({"AccountCredentials":{"userid":"u1","password":"pw","signaturePassword":"123456",)"
              R"("version":"7.1","revision":"1.0.0.1","experience":"v3"}})");
    // The body carries the password and the code in clear, but the description shows eight
    // asterisks for each, so that even their lengths, 2 and 6, stay hidden.
    EXPECT_EQ(open.toString(), "u1 - ******** - ********");
    process::GetSignerRequest get{"u1", "pw"};
    // The user id is written twice, as userid and as signerId, and the four switches are the text
    // "true", not JSON booleans. Comparing the dumped text also fixes the key order.
    EXPECT_EQ(
        get.toJson().dump(),
        R"({"AccountCredentials":{"userid":"u1","password":"pw","version":"7.1","revision":"1.0.0.1",)"
        R"("experience":"v3"},"SignerRequest":{"signerId":"u1","token":"true","cert":"true","perm":"true",)"
        R"("settings":"true"}})");
    EXPECT_EQ(
        process::VerifyCertificateRequest("Q0VSVA==").toJson().dump(),
        R"({"certificateB64":"Q0VSVA==","verifyAt":"","version":"7.1","revision":"1.0.0.1","experience":"v3"})");
    // This global outlives the test, so it is put back by hand.
    experience = "v2";
}

}  // namespace
