// The signer account model of the standalone interface: quotas, token, certificates, account answer.
#include <gtest/gtest.h>

#include "model/signing_service/standalone/tarvos_get_signer_response.h"
#include "model/wire/wire_json.h"
#include "support/fake_clock.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;
using Json = nlohmann::ordered_json;

namespace {

// Feeds the signer account types JSON bodies and hand-set text fields, and checks what they
// answer. Parsing splits an account answer into permissions, token and certificates, whose methods
// then work out quotas, kinds and masked texts. Quota expiry depends on today's date, so the clock
// is fixed before a dated quota is asked. A wrong type or a missing required key makes parsing
// throw, while an absent optional part keeps its default.
TEST(SignerPerm, SignatureQuotaChecks) {
    test::FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    clock.install();
    struct Case {
        const char* max;
        const char* number;
        const char* notAfter;
        qint64 usable;
        bool exhausted;
        bool available;
        const char* notAfterAfter;
    };
    // With today at 2026-03-05, 10 allowed and 3 used leave 7. The date 2026-03-04 exhausts the
    // quota and 2026-03-05 does not, so the last day still counts; an empty or unreadable date
    // sets no limit. The unreadable count 12,5 is taken as 0 and leaves 10. A maximum of -1 means
    // no limit, while -5 leaves 0 and is neither available nor exhausted.
    const Case cases[] = {
        {"-1", "12", "2026-01-01", -1, false, true, ""},
        {"10", "10", "2030-01-01", 0, true, false, "2030-01-01"},
        {"10", "3", "2026-03-04", 7, true, false, "2026-03-04"},
        {"10", "3", "2026-03-05", 7, false, true, "2026-03-05"},
        {"10", "3", "", 7, false, true, ""},
        {"10", "3", "not a date", 7, false, true, "not a date"},
        {"-5", "0", "2026-01-01", 0, false, false, ""},
        {"10", "12,5", "", 10, false, true, ""},
    };
    for (const auto& c : cases) {
        SignerPerm perm;
        perm.signMax = c.max;
        perm.signNumber = c.number;
        perm.signNotAfter = c.notAfter;
        EXPECT_EQ(perm.usableSignature(), c.usable) << c.max << "/" << c.number;
        EXPECT_EQ(perm.availableSignature(), c.available) << c.max << "/" << c.number << " " << c.notAfter;
        EXPECT_EQ(perm.exaustedSignature(), c.exhausted) << c.max << "/" << c.number << " " << c.notAfter;
        // Compared after the three calls because asking can change the permission: with a negative
        // maximum the date ends up empty.
        EXPECT_EQ(perm.signNotAfter, c.notAfterAfter);
    }
}

TEST(SignerPerm, TimestampQuotaAndDefaults) {
    auto perm = SignerPerm::fromJson(Json::parse(R"({"tsaNumber":"98","tsaMax":null})"));
    // The null maximum becomes 100, and 98 are used, so 2 more fit and 3 do not.
    EXPECT_EQ(perm.tsaMax, "100");
    EXPECT_TRUE(perm.availableTimestmap(2));
    EXPECT_FALSE(perm.availableTimestmap(3));
    // Disabled wins over the quota: even a request for 0 is refused.
    perm.timestamp = "disabled";
    EXPECT_FALSE(perm.availableTimestmap(0));
    // Quotas travel as text, so a bare number is refused, not converted.
    EXPECT_THROW(SignerPerm::fromJson(Json::parse(R"({"signMax":10})")), wire::WireFormatError);
}

TEST(SignerToken, KindsAndMaskedDestination) {
    const auto token = SignerToken::fromJson(Json::parse(
        R"({"presence":"true","type":"online","label":"SMS","id":"+393331234567","device":"AUTO","description":"d"})"));
    EXPECT_TRUE(token.isOnline());
    EXPECT_TRUE(token.isStatic());
    EXPECT_TRUE(token.isValid());
    // The first three and last four characters stay, with a fixed run of stars between them that
    // does not show the real length. An id with an @ is left whole, and one of five characters or
    // none gives stars alone.
    EXPECT_EQ(token.maskOTPDestination(), "+39*********4567");
    // Every one of the six keys is required.
    EXPECT_THROW(SignerToken::fromJson(Json::parse(R"({"type":"online","id":"x","device":"AUTO"})")),
                 wire::WireFormatError);

    const std::vector<std::pair<QString, QString>> masks = {{"mario@example.test", "mario@example.test"},
                                                            {"1234567", "123*********4567"},
                                                            {"12345", "*********"},
                                                            {"", "*********"}};
    for (const auto& [id, masked] : masks) {
        SignerToken t;
        t.id = id;
        EXPECT_EQ(t.maskOTPDestination(), masked) << id.toStdString();
    }
}

TEST(TarvosGetSignerResponse, ReadsTheAccountAndTheIssuersLastCommonName) {
    const QByteArray der = test::readFile(test::fixturePath("clients/signer.der"));
    Json body = Json::parse(R"({"success":true,"elapsed":3,"userId":"u1","customerCode":"C1","email":null,
        "token":{"presence":"true","type":"online","label":"l","id":"a@b.c","device":"AUTOTEMP","description":"d"},
        "settingsB64":"e30="})");
    // Pairs that start with a text make a JSON object, and the single value in inner braces
    // becomes an array of one.
    body["certificate"] = {{"serialNumber", "4660"}, {"certificates", {der.toBase64().toStdString()}}};
    const auto answer = TarvosGetSignerResponse::fromJson(body);
    EXPECT_EQ(answer.userId, "u1");
    EXPECT_FALSE(answer.email);
    EXPECT_TRUE(answer.token.isAlphanumeric());
    // The body has no permissions, so this is the default.
    EXPECT_EQ(answer.permissions.tsaMax, "100");
    EXPECT_EQ(answer.settingsB64, "e30=");
    // Stops the test here if the list is empty, since the next line takes its first element.
    ASSERT_EQ(answer.certificate.certificates.size(), 1u);
    const SignerX509& certificate = answer.certificate.certificates[0];
    EXPECT_EQ(certificate.issuer, "Second CA");
    EXPECT_EQ(certificate.der, der);
    EXPECT_LT(certificate.notBefore, certificate.notAfter);

    // A refusal: the account is not read, the models keep their defaults.
    const auto refused = TarvosGetSignerResponse::fromJson(
        Json::parse(R"({"success":false,"errorCode":"010","userId":"u1","permissions":{"signMax":"1"}})"));
    EXPECT_EQ(refused.errorCode, "010");
    EXPECT_FALSE(refused.userId);
    // The body offered "1"; an empty text shows that it was not read.
    EXPECT_EQ(refused.permissions.signMax, "");
    EXPECT_TRUE(refused.certificate.certificates.empty());

    // Broken account parts fail the whole parse.
    for (const char* broken : {R"({"certificate":{"certificates":[]}})",
                               R"({"certificate":{"serialNumber":"1","certificates":["bm90IGEgY2VydA=="]}})",
                               R"({"certificate":{"serialNumber":"1","certificates":["!!"]}})",
                               R"({"token":{"type":"online"}})", R"({"userId":7})"})
        EXPECT_ANY_THROW(TarvosGetSignerResponse::fromJson(Json::parse(broken))) << broken;
}

}  // namespace
