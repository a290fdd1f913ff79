// The process platform client against a scripted server: request bodies, bearer tokens and their
// refresh, answers, failures, time-outs, path segments, one-time codes and what reaches the log.
#include "clients/process_platform/calvix_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTimer>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/settings/environment_properties.h"
#include "model/process_platform/calvix_exception.h"
#include "model/signer/process/signer_bean.h"
#include "support/fake_clock.h"
#include "support/pool_held.h"
#include "support/raw_http_server.h"
#include "support/service_reset.h"
#include "support/stepped_body.h"
#include "support/test_env.h"
#include "support/throttling_proxy.h"

using namespace velmora;
using namespace std::chrono_literals;
using calvix::Json;
using test::RawReply;
using test::RawRequest;

namespace {

RawReply ok(const Json& body) {
    return RawReply::json(200, "OK", QByteArray::fromStdString(body.dump()));
}

Json bodyOf(const RawRequest& request) {
    return Json::parse(request.body.toStdString());
}

// The code and message of the CalvixException a task ends with; nullopt when it succeeds.
struct Failure {
    QString code;
    QString message;
};
template <typename T>
std::optional<Failure> failureOf(QCoro::Task<T>&& task) {
    auto guarded = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<Failure>> {
        try {
            co_await std::move(t);
        } catch (const CalvixException& e) {
            co_return Failure{e.code(), e.message()};
        } catch (const std::exception& e) {
            co_return Failure{QStringLiteral("?"), QString::fromUtf8(e.what())};
        }
        co_return std::nullopt;
    };
    return test::runTask(guarded(std::move(task)));
}

template <typename T>
QString failureCode(QCoro::Task<T>&& task) {
    const auto failure = failureOf(std::move(task));
    return failure ? failure->code : QString();
}

class CalvixClientTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        clock.install();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.7"));
        experience = QStringLiteral("v3");
        calvixHost = server.base();
        test::runTask(LocaleService::instance().change(LanguageTypes::english));
        server.handler = [this](const RawRequest& r) { return reply ? reply(r) : ok({{"success", true}}); };
    }
    void TearDown() override {
        // The log of each test, for a person to read afterwards.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        test::writeFile(test::testOutputDir("calvix_client") + "/" + info->name() + ".log",
                        lines.join('\n').toUtf8());
        // Nothing secret was ever logged.
        for (const QString& secret : secrets)
            for (const QString& line : lines) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        ServicesTest::TearDown();
    }

    CalvixClient& client() { return CalvixClient::instance(); }
    CalvixClientConfig* endpoint() { return &CalvixConfig::instance().calvixClientConfig(); }
    process::SignerBean* bean() { return &process::SignerBean::instance(); }
    QStringList linesWith(const QString& text) const { return lines.filter(text); }

    // Runs `task`, letting `fakeSeconds` pass on the program clock once the request is under way.
    template <typename T>
    T runWithDelay(QCoro::Task<T>&& task, int fakeSeconds) {
        QTimer::singleShot(50, [this, fakeSeconds] { clock.advance(fakeSeconds * 1000LL); });
        return test::runTask(std::move(task));
    }

    Oauth2TokenResponse exchange(const Json& answer) {
        reply = [answer](const RawRequest&) { return ok(answer); };
        return test::runTask(client().getOauth2Token(endpoint(), "t1", "LAUNCH-CODE-1"));
    }

    test::FakeClock clock;
    test::RawHttpServer server;
    std::function<RawReply(const RawRequest&)> reply;
    QStringList lines;
    QStringList secrets{"LAUNCH-CODE-1", "AT-1",       "RT-1",       "AT-2",     "RT-2",
                        "pw-secret",     "otp-secret", "seal-pw-42", "SIG-TOKEN"};
};

}  // namespace

TEST_F(CalvixClientTest, EnvHostChoosesTheTenantEnvironmentInAnyCase) {
    auto& env = EnvironmentProperties::instance();
    env.platformDefault = "https://default.example";
    env.platformWextor = "https://wextor.example";
    env.platformCustomerTenant = "AbCd-1234";
    env.platformCustomer = "https://customer.example";
    env.platformTest = "https://test.example";
    const std::pair<const char*, const char*> cases[] = {
        {"Calvix", "https://default.example"},
        {"DEFAULT", "https://default.example"},
        {"default", "https://default.example"},
        {"WEXTOR", "https://wextor.example"},
        {"abcd-1234", "https://customer.example"},
        {"ABCD-1234", "https://customer.example"},
        {"test", "https://test.example"},
        {"unknown", ""},
        {"", ""},
    };
    for (const auto& [name, host] : cases) EXPECT_EQ(ClientEnvironment::envHost(name), host) << name;
}

TEST_F(CalvixClientTest, CodeExchangeKeepsTheTokenAndLaterCallsCarryIt) {
    const auto answer = exchange({{"success", true}, {"token", {{"access_token", "AT-1"}}}});
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.token.accessToken, "AT-1");
    EXPECT_FALSE(answer.token.info.has_value());
    EXPECT_EQ(client().accessToken, "AT-1");
    EXPECT_EQ(linesWith("CLX.CLIENT.OAUTH2.TOKEN.GET |true|OK|TOKEN: |********|").size(), 1);
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_TRUE(server.received[0].header("Authorization").isEmpty());
    EXPECT_EQ(server.received[0].target, "/api/v2/authentication/oauth2/token");
    EXPECT_EQ(bodyOf(server.received[0]).dump(),
              R"({"grant_type":"authorization_code","scope":"SIGNER","tenant":"t1","code":"LAUNCH-CODE-1",)"
              R"("version":"1.0","revision":"1.0.0.7","experience":"v3"})");

    reply = nullptr;
    test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
    EXPECT_EQ(server.received.last().header("Authorization"), "Bearer AT-1");

    // The exchange of a later launch code never carries the earlier token.
    exchange({{"success", true}, {"token", {{"access_token", "AT-2"}}}});
    EXPECT_TRUE(server.received.last().header("Authorization").isEmpty());
    EXPECT_EQ(client().accessToken, "AT-2");
}

TEST_F(CalvixClientTest, RefusedOrUnreadableExchangeClearsTheTokenAndATimeOutKeepsIt) {
    exchange({{"success", true}, {"token", {{"access_token", "AT-1"}}}});
    reply = [](const RawRequest&) {
        auto r = RawReply::json(200, "OK", "{}");
        r.delayMs = 2000;
        return r;
    };
    const auto timedOut = runWithDelay(client().getOauth2Token(endpoint(), "t1", "LAUNCH-CODE-1"), 25);
    EXPECT_EQ(timedOut.errorCode, "A.TIMEOUT");
    EXPECT_EQ(client().accessToken, "AT-1");
    EXPECT_EQ(linesWith("|EXC.TIO:25").size(), 1);

    exchange({{"success", false}, {"errorCode", "O01"}, {"errorMessage", "bad code"}});
    EXPECT_FALSE(client().accessToken.has_value());
    reply = nullptr;
    test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
    EXPECT_TRUE(server.received.last().header("Authorization").isEmpty());

    // An answer that cannot be read drops the token as a refusal does.
    exchange({{"success", true}, {"token", {{"access_token", "AT-1"}}}});
    const auto unreadable =
        exchange({{"success", true}, {"token", {{"access_token", "AT-2"}, {"expires_in", 5}}}});
    EXPECT_EQ(unreadable.errorCode, "A.OAUTH2");
    EXPECT_FALSE(client().accessToken.has_value());
    reply = nullptr;
    test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
    EXPECT_TRUE(server.received.last().header("Authorization").isEmpty());
}

TEST_F(CalvixClientTest, Http401RefreshesOnceAndRepeatsTheCall) {
    exchange({{"success", true}, {"token", {{"access_token", "AT-1"}, {"refresh_token", "RT-1"}}}});
    int accountCalls = 0;
    reply = [&](const RawRequest& r) {
        if (r.target == "/api/auth/refresh-token")
            return ok({{"accessToken", "AT-2"}, {"refreshToken", "RT-2"}});
        if (++accountCalls == 1) return RawReply::json(401, "Unauthorized", "{}");
        return ok({{"success", true}, {"account", {{"userId", "actor-1"}}}});
    };
    const auto answer = test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.account.userId, "actor-1");
    ASSERT_EQ(server.received.size(), 4);
    const RawRequest& refresh = server.received[2];
    EXPECT_EQ(refresh.target, "/api/auth/refresh-token");
    EXPECT_EQ(refresh.header("Authorization"), "Bearer AT-1");
    EXPECT_EQ(bodyOf(refresh).dump(), R"({"accessToken":"AT-1","refreshToken":"RT-1"})");
    EXPECT_EQ(server.received[3].header("Authorization"), "Bearer AT-2");
    EXPECT_EQ(client().accessToken, "AT-2");

    // A token without a refresh token is never refreshed: the 401 is a plain failure.
    exchange({{"success", true}, {"token", {{"access_token", "AT-1"}}}});
    server.received.clear();
    reply = [](const RawRequest&) { return RawReply::json(401, "Unauthorized", "{}"); };
    const auto refused = test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
    EXPECT_EQ(refused.errorCode, "A.CALL");
    EXPECT_EQ(refused.errorMessage, "Unauthorized");
    ASSERT_EQ(server.received.size(), 1);
}

// An account answer is an account only when it names its user, as the remote signing service's account
// answers are: a success without one is refused with a code of its own (or the platform's, when it gave
// one), told in the call's SEVERE line.
TEST_F(CalvixClientTest, AnAccountAnswerMustNameItsUser) {
    struct Case {
        const char* body;
        const char* code;  // "" for an account
        const char* message;
    };
    const Case cases[] = {
        {R"({"success":true})", "ACCOUNT.NO.IDENTITY", "the account answer names no user"},
        {R"({"success":true,"account":{"surName":"Verdi","settingsB64":"e30="}})", "ACCOUNT.NO.IDENTITY",
         "the account answer names no user"},
        {R"({"success":true,"account":{"userId":""}})", "ACCOUNT.NO.IDENTITY",
         "the account answer names no user"},
        {R"({"success":true,"errorCode":"E1","errorMessage":"m"})", "E1", "m"},
        {R"({"success":false,"errorCode":"E2","errorMessage":"n"})", "E2", "n"},
        {R"({"success":true,"account":{"userId":"actor-1"}})", "", ""},
    };
    for (const Case& c : cases) {
        reply = [&c](const RawRequest&) { return RawReply::json(200, "OK", c.body); };
        lines.clear();
        const auto answer = test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
        EXPECT_EQ(answer.success, !*c.code) << c.body;
        EXPECT_EQ(answer.errorCode.value_or(QString()), c.code) << c.body;
        EXPECT_EQ(answer.errorMessage.value_or(QString()), c.message) << c.body;
        if (*c.code) {
            EXPECT_TRUE(answer.account.userId.isEmpty() && answer.account.surName.isEmpty()) << c.body;
            EXPECT_EQ(linesWith(QStringLiteral("|false|RES.KO: ") + c.code + "|" + c.message).size(), 1)
                << c.body;
        }
    }
}

TEST_F(CalvixClientTest, CredentialsBlocksAreExact) {
    auto* b = bean();
    b->actorId = "actor-1";
    b->password = "pw-secret";
    b->signaturePassword = "otp-secret";
    b->processConf.signerProvider.setCode("qes");
    b->session.sessionId = "S-9";
    reply = [](const RawRequest&) {
        return ok({{"success", true}, {"sessionId", "S-1"}, {"signature", "AAEC"}});
    };

    const char* common = R"("version":"1.0","revision":"1.0.0.7","experience":"v3")";
    const auto check = [&](const std::string& expected) {
        EXPECT_EQ(bodyOf(server.received.last()).dump(), expected);
    };
    // The signer's own account.
    EXPECT_EQ(test::runTask(client().openSession(endpoint(), b)).sessionId, "S-1");
    check(std::string(R"({"userid":"actor-1","password":"pw-secret","signaturePassword":"otp-secret",)") +
          R"("signatureProvider":"QES",)" + common + "}");
    EXPECT_EQ(test::runTask(client().signCADES(endpoint(), "ZGlnZXN0", true, false)),
              QByteArray("\x00\x01\x02", 3));
    check(std::string(
              R"({"userid":"actor-1","password":"pw-secret","otp":"otp-secret","signatureProvider":"QES",)") +
          common + R"(,"hashAlgorithm":"SHA256","timestamp":true,"ltv":false,"detached":true,"pades":true,)" +
          R"("content":"ZGlnZXN0"})");
    test::runTask(client().closeSession(endpoint(), b));
    check(std::string(
              R"({"userid":"actor-1","password":"pw-secret","sessionId":"S-9","signatureProvider":"QES",)") +
          common + "}");
    // The seal account: its password also stands in the one-time-code key.
    b->sealKey = "seal-key";
    b->sealUserId = "seal-user";
    b->sealPassword = "seal-pw-42";
    b->processConf.signerProvider.setCode("ES");
    test::runTask(client().openSession(endpoint(), b));
    check(std::string(R"({"userid":"seal-user","password":"seal-pw-42","signaturePassword":"seal-pw-42",)") +
          R"("signatureProvider":"ES",)" + common + "}");
    // A signature token replaces password and code.
    b->signatureToken = "SIG-TOKEN";
    test::runTask(client().openSession(endpoint(), b));
    check(std::string(R"({"userid":"seal-user","signatureToken":"SIG-TOKEN","signatureProvider":"ES",)") +
          common + "}");
    test::runTask(client().closeSession(endpoint(), b));
    check(std::string(R"({"userid":"seal-user","signatureToken":"SIG-TOKEN","sessionId":"S-9",)") +
          R"("signatureProvider":"ES",)" + common + "}");
    // The FINE body lines mask every secret.
    EXPECT_FALSE(linesWith(R"("signaturePassword":"********")").isEmpty());
}

TEST_F(CalvixClientTest, RefusedSessionOpenWritesOneSevereLineWithTheMaskedRequest) {
    auto* b = bean();
    b->actorId = "actor-1";
    b->sealKey = "seal-key";
    b->sealUserId = "seal-user";
    b->sealPassword = "seal-pw-42";
    reply = [](const RawRequest&) {
        return ok({{"success", false}, {"errorCode", "019"}, {"errorMessage", "no"}});
    };
    const auto answer = test::runTask(client().openSession(endpoint(), b));
    EXPECT_FALSE(answer.success);
    const QStringList severe = lines.filter(QRegularExpression("^SEVERE"));
    ASSERT_EQ(severe.size(), 1);
    EXPECT_TRUE(severe[0].contains("CLX.CLIENT.SESSION.OPEN actor-1|")) << severe[0].toStdString();
    EXPECT_TRUE(severe[0].contains("|seal-user - ******** - seal-key|")) << severe[0].toStdString();
}

TEST_F(CalvixClientTest, OneTimeCodeSendsRecordTheirBodiesAndKeepTheCodeInTheSession) {
    auto* b = bean();
    b->actorId = "actor-1";
    b->email = "anna@example.test";
    b->mobile = "+391111111";
    b->session.setOtpType("OTPSMS", true);
    reply = [](const RawRequest&) { return ok({{"success", true}, {"uuid", "U-1"}}); };
    // The contact data never whole in a log line: the trace and the body show it masked.
    secrets << "+391111111"
            << "anna@example.test";

    test::runTask(client().sendSMS(endpoint(), b));
    Json sms = bodyOf(server.received.last());
    EXPECT_EQ(server.received.last().target, "/api/v2/authentication/session/sms/send");
    EXPECT_EQ(sms["sender"], "Kelvaro");
    EXPECT_EQ(sms["recipient"], "+391111111");
    EXPECT_EQ(sms["label"], "");
    EXPECT_EQ(sms["repeat"], "false");
    const QString prefix = b->session.otpPrefix.left(3);
    const QString text = QString::fromStdString(sms["message"].get<std::string>());
    const QRegularExpression code("\\b(\\d{6})\\b");
    const auto match = code.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.contains(prefix)) << text.toStdString();
    EXPECT_EQ(b->session.otpUuid, "U-1");
    EXPECT_TRUE(b->session.isOtpCodeValid(match.captured(1)));
    for (const QString& line : lines) EXPECT_FALSE(line.contains(match.captured(1))) << line.toStdString();

    EXPECT_EQ(linesWith("CLX.CLIENT.SEND.SMS actor-1|" + server.base() + "|Kelvaro|+3911*****11 [").size(),
              1);
    EXPECT_EQ(linesWith(R"("recipient":"+3911*****11")").size(), 1);

    test::runTask(client().sendEmail(endpoint(), b));
    Json email = bodyOf(server.received.last());
    EXPECT_EQ(email["recipient"], "anna@example.test");
    EXPECT_EQ(linesWith(R"("recipient":"an**@example.test")").size(), 1);
    EXPECT_EQ(b->session.otpUuid, "via-email");
    EXPECT_EQ(email["label"].get<std::string>() + " - ", b->session.otpPrefix.toStdString());
    EXPECT_TRUE(b->session.isOtpCodeValid(QString::fromStdString(email["message"].get<std::string>())));

    b->session.setOtpType("OTPEMAIL", false);
    test::runTask(client().sendOTP(endpoint(), b));
    Json otp = bodyOf(server.received.last());
    EXPECT_EQ(otp.dump(), R"({"signerId":"actor-1","sender":"Kelvaro","label":")" +
                              otp["label"].get<std::string>() + R"(","repeat":"false"})");
    EXPECT_EQ(b->session.otpUuid, "via-email");  // the e-mail device
    EXPECT_FALSE(b->session.hasOtpCode());

    test::runTask(client().callOTP(endpoint(), b));
    EXPECT_EQ(bodyOf(server.received.last()).dump(), R"({"signerId":"actor-1","uuid":"via-email"})");
    EXPECT_EQ(server.received.last().target, "/api/v2/authentication/session/opt/call");

    // An accepted SMS answer without uuid leaves the session without code, uuid and prefix.
    reply = [](const RawRequest&) { return ok({{"success", true}}); };
    test::runTask(client().sendSMS(endpoint(), b));
    EXPECT_EQ(b->session.otpUuid, "");
    EXPECT_EQ(b->session.otpPrefix, "");
}

TEST_F(CalvixClientTest, SendWithoutRecipientPostsNothingAndFails) {
    auto* b = bean();
    b->mobile.reset();
    b->email = "";
    EXPECT_EQ(failureCode(client().sendSMS(endpoint(), b)), "A.SMS");
    b->mobile = "  ";
    EXPECT_EQ(failureCode(client().sendSMS(endpoint(), b)), "A.SMS");
    EXPECT_EQ(failureCode(client().sendEmail(endpoint(), b)), "A.EMAIL");
    EXPECT_TRUE(server.received.isEmpty());
}

TEST(CalvixOneTimeCode, CodesAreSixDigitsSpreadEvenly) {
    constexpr int kCodes = 10000;
    int counts[6][10] = {};
    for (int i = 0; i < kCodes; ++i) {
        const QString code = CalvixClient::generateOTP();
        ASSERT_EQ(code.size(), 6);
        for (int p = 0; p < 6; ++p) {
            ASSERT_TRUE(code[p] >= '0' && code[p] <= '9') << code.toStdString();
            ++counts[p][code[p].unicode() - '0'];
        }
    }
    // Each digit is expected 1000 times per position; 800..1200 is far outside chance for a fair source.
    for (auto& position : counts)
        for (int count : position) EXPECT_TRUE(count > 800 && count < 1200) << count;
    const QString prefix = CalvixClient::generatePrefix();
    EXPECT_TRUE(QRegularExpression("^[A-Z]{3}$").match(prefix).hasMatch()) << prefix.toStdString();
}

TEST_F(CalvixClientTest, CaseAnswersAndTheirFailures) {
    const QString good = QString::fromLatin1(QByteArray(R"({"caseUuid":"c-1"})").toBase64());
    struct Case {
        const char* name;
        RawReply answer;
        bool success;
        const char* code;
    };
    const Case cases[] = {
        {"processB64 wins",
         ok({{"success", true}, {"processB64", good.toStdString()}, {"process", {{"caseUuid", "x"}}}}), true,
         nullptr},
        {"bad Base64", ok({{"success", true}, {"processB64", "%%%"}}), false, "A.PROCESS"},
        {"Base64 of [1]", ok({{"success", true}, {"processB64", "WzFd"}}), false, "A.PROCESS"},
        {"wrong type", ok({{"success", true}, {"process", {{"name", 5}}}}), false, "A.PROCESS"},
        {"no body", RawReply::json(200, "OK", ""), false, "A.PROCESS"},
        {"not an object", RawReply::json(200, "OK", "[]"), false, "A.PROCESS"},
        {"refused", ok({{"success", false}, {"errorCode", "P9"}, {"errorMessage", "gone"}}), false, "P9"},
        {"no success", ok({{"process", {{"caseUuid", "x"}}}}), false, nullptr},
        {"not found", RawReply::json(404, "Not Found", "{}"), false, "A.CALL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply = [&c](const RawRequest&) { return c.answer; };
        const auto answer = test::runTask(client().getCase(endpoint(), "c-1", "actor-1"));
        EXPECT_EQ(answer.success, c.success);
        if (c.code) {
            EXPECT_EQ(answer.errorCode, c.code);
        }
        if (c.success) {
            EXPECT_EQ(answer.process.caseUuid, "c-1");
        }
    }
    EXPECT_EQ(server.received.last().target, "/api/v2/cases/case/c-1/get");
    EXPECT_EQ(bodyOf(server.received.last()).dump(),
              R"({"recipientId":"actor-1","version":"1.0","revision":"1.0.0.7","experience":"v3"})");
    EXPECT_FALSE(linesWith("CLX.CLIENT.CASE.GET [c-1|********]|EXC.XQE: A.CALL-Not Found").isEmpty());
}

TEST_F(CalvixClientTest, OutsideValuesNeverChangeTheEndpoint) {
    for (const char* id : {"x/../../accounts/info", "a?b", "a#b", "a..b", "..", ".", "", "a\\b", "a\nb"}) {
        SCOPED_TRACE(id);
        const auto answer = test::runTask(client().getCase(endpoint(), id, "actor-1"));
        EXPECT_EQ(answer.errorCode, "A.PROCESS");
        EXPECT_EQ(answer.errorMessage, "Get process generic error");
        const auto document = test::runTask(client().getDocument(endpoint(), "c-1", id));
        EXPECT_EQ(document.errorCode, "A.DOCUMENT");
        const auto brand = test::runTask(client().getBrandConf(endpoint(), id, "b1"));
        EXPECT_EQ(brand.errorCode, "A.BRAND");
    }
    EXPECT_TRUE(server.received.isEmpty());
    // Ordinary values pass encoded as one segment each.
    test::runTask(client().getDocument(endpoint(), "c 1", "d-1"));
    EXPECT_EQ(server.received.last().target, "/api/v2/documents/case/c%201/document/d-1/download");
}

TEST_F(CalvixClientTest, BrandConfigurationRequest) {
    reply = [](const RawRequest&) { return ok({{"success", true}, {"brand", {{"brandCode", "b1"}}}}); };
    const auto answer = test::runTask(client().getBrandConf(endpoint(), "t1", "b1"));
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.brand.brandCode, "b1");
    EXPECT_EQ(server.received.last().target, "/api/v2/brands/conf/t1/b1/get");
    EXPECT_TRUE(server.received.last().body.isEmpty());
    EXPECT_FALSE(linesWith("CLX.CLIENT.BRAND.GET |t1|b1|" + server.base() + "||true|OK:b1").isEmpty());
    reply = [](const RawRequest&) { return ok({{"success", true}, {"brand", {{"visibleHeader", true}}}}); };
    const auto bad = test::runTask(client().getBrandConf(endpoint(), "t1", "b1"));
    EXPECT_EQ(bad.errorCode, "A.BRAND");
    EXPECT_EQ(bad.errorMessage, "Get t1/b1 error");
}

TEST_F(CalvixClientTest, PutsAcceptBodylessAnswersTimeOutAndKeepTheirLogLinesShort) {
    reply = [](const RawRequest&) { return RawReply::json(200, "OK", ""); };
    EXPECT_TRUE(test::runTask(client().putProcess(endpoint(), "t1", "c-1", "{}")).success);
    const QByteArray big(24 * 1024 * 1024, '\x5a');
    EXPECT_TRUE(test::runTask(client().putDocument(endpoint(), "t1", "c-1", "d-1", big)).success);
    EXPECT_TRUE(server.received.last().body.contains(big.toBase64()));  // the body itself is whole
    for (const QString& line : lines) EXPECT_LT(line.size(), 1024) << line.left(200).toStdString();

    reply = [](const RawRequest&) {
        auto r = RawReply::json(200, "OK", "{}");
        r.delayMs = 2000;
        return r;
    };
    const auto late = runWithDelay(client().putProcess(endpoint(), "t1", "c-1", "{}"), 26);
    EXPECT_EQ(late.errorCode, "A.TIMEOUT");
    EXPECT_FALSE(linesWith("CLX.CLIENT.DOCUMENT.GET [********]|EXC.ZQT: A.TIMEOUT-").isEmpty());
}

// A document's put body (its Base64 inside the JSON: a second of work for 40 MB), and the completed case's
// (a megabyte for a case of many documents and fields), are made on the pool, not on the caller's thread:
// while the pool is taken nothing is sent and the caller's loop turns; then the body goes whole, its keys in
// the platform's order.
TEST_F(CalvixClientTest, PutBodiesAreMadeOnThePool) {
    const QByteArray document("%PDF-1.7 a signed document \xe2\xe3");
    const QByteArray caseText(R"({"caseUuid":"c-1","name":"Contratto \u00e8"})");
    struct Case {
        const char* name;
        std::function<QCoro::Task<CalvixResponse>()> put;
        QString target;
        std::vector<std::string> keys;
        std::string base64Key;
        QByteArray content;
    };
    const std::vector<Case> cases = {
        {"document",
         [&] { return client().putDocument(endpoint(), "t1", "c-1", "d-1", document); },
         "/api/v2/external/case/doc/put",
         {"tenant", "caseUuid", "docUuid", "content", "version", "revision", "experience"},
         "content",
         document},
        {"case",
         [&] { return client().putProcess(endpoint(), "t1", "c-1", caseText); },
         "/api/v2/external/case/put",
         {"tenant", "caseUuid", "contentB64", "version", "revision", "experience"},
         "contentB64",
         caseText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.received.clear();
        std::optional<QCoro::Task<CalvixResponse>> putting;
        {
            const test::PoolHeld held;
            putting.emplace(c.put());
            for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_TRUE(server.received.isEmpty());
        }
        EXPECT_TRUE(test::runTask(std::move(*putting)).success);
        ASSERT_EQ(server.received.size(), 1);
        EXPECT_EQ(server.received.last().target, c.target);
        const Json body = bodyOf(server.received.last());
        std::vector<std::string> keys;
        for (const auto& [name, value] : body.items()) keys.push_back(name);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(body[c.base64Key], c.content.toBase64().toStdString());
        EXPECT_EQ(body["caseUuid"], "c-1");
        EXPECT_EQ(body["revision"], "1.0.0.7");
    }

    // A document without content goes as "".
    EXPECT_TRUE(test::runTask(client().putDocument(endpoint(), "t1", "c-1", "d-2", QByteArray())).success);
    EXPECT_EQ(bodyOf(server.received.last())["content"], "");
}

// A call that waits while its answer's bytes move (the account, with the actor's settings: megabytes on a
// slow link) and is ended by its ceiling while they still move is told as a slow link, not as a platform
// that did not answer: "A.SLOWLINK", with its own text for the person; one that stops moving is a
// time-out.
TEST_F(CalvixClientTest, AnAnswerStillArrivingAtTheCeilingIsASlowLink) {
    struct Case {
        const char* name;
        qint64 bytes;  // the bytes that go out after the first; -1: without end
        QString code;
        QString trace;
    };
    const std::vector<Case> cases = {
        {"bytes move until the ceiling", -1, "A.SLOWLINK", "|EXC.TIO:10|SLOW.LINK"},
        {"bytes stop moving", 3, "A.TIMEOUT", "|EXC.TIO:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        reply = [](const RawRequest&) {
            RawReply r;
            r.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n ";
            r.keepOpen = true;
            return r;
        };
        test::SteppedBody body(clock, server, c.bytes, 4000);
        const auto failure = failureOf(
            endpoint()->post("/api/v2/accounts/info/get", 10, "{}", AnswerLimits::kAccount,
                             RestApiClient::Bearer::WhenHeld, RestApiClient::Parse::OnArrival, &body));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, c.code);
        ASSERT_EQ(linesWith(c.trace).size(), 1);
        EXPECT_EQ(linesWith("|SLOW.LINK").size(), c.code == "A.SLOWLINK" ? 1 : 0);
    }
    EXPECT_EQ(
        MessageErrors::signing("A.SLOWLINK"),
        "The connection to the case platform is too slow: the data did not get through in time, although it "
        "kept moving. Please try again on a faster connection.");
}

// A document put waits while the link takes its bytes, not for the 25 s of a call without a large body;
// on a link slower than the slowest one served (10 KiB/s here) it ends at its ceiling told as a slow link,
// "A.SLOWLINK", not as a platform that did not answer.
TEST_F(CalvixClientTest, ADocumentPutOnALinkSlowerThanTheFloorIsASlowLink) {
    // The call's clock runs ten times as fast as the hop's: a second of it every 100 ms, while the hop
    // takes 100 KiB a second, so the link is 10 KiB/s on the call's clock.
    test::ThrottlingProxy slow(server.port(), {.upBytesPerSecond = 100 * 1024});
    ASSERT_TRUE(slow.listening());
    CalvixClientConfig slowEndpoint(slow.base());
    slowEndpoint.init();
    QTimer seconds;
    QObject::connect(&seconds, &QTimer::timeout, [&] { clock.advance(1000); });
    seconds.start(100);
    // A document of 400 KB, about 550 KB of Base64 to send: nearly a minute at 10 KiB/s, its ceiling some
    // 30 s.
    const QByteArray content(400 * 1024, 'x');
    const qint64 began = clock.nowMs();
    const auto answer = test::runTask(client().putDocument(&slowEndpoint, "t1", "c-1", "d-1", content));
    const qint64 took = clock.nowMs() - began;
    seconds.stop();
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.errorCode, "A.SLOWLINK");
    EXPECT_EQ(linesWith("|EXC.TIO:25|SLOW.LINK").size(), 1);
    EXPECT_GT(took, 25000);
    EXPECT_LT(took, 45000);
}

TEST_F(CalvixClientTest, TransportFailures) {
    reply = [](const RawRequest&) { return RawReply::json(404, "Not Found", "{}"); };
    auto answer = test::runTask(client().getSignatureToken(endpoint(), "t1", "s", "cd", "QES", "1"));
    EXPECT_EQ(answer.errorCode, "A.CALL");
    EXPECT_EQ(answer.errorMessage, "Not Found");
    EXPECT_FALSE(linesWith("|FAILED|EXC.ZQT: A.CALL-Not Found").isEmpty());

    calvixHost = "http://127.0.0.1:1";
    CalvixConfig::resetForTests();
    answer = test::runTask(client().getSignatureToken(endpoint(), "t1", "s", "cd", "QES", "1"));
    EXPECT_EQ(answer.errorCode, "A.CALL");
    EXPECT_EQ(answer.errorMessage, "NO.RESPONSE");

    // An address that is neither https nor loopback gets no HTTP client: every call fails, and the
    // address is never shown with its user:password part.
    for (const char* refused : {"http://platform.example", "http://user:pw-secret@platform.example"}) {
        calvixHost = refused;
        CalvixConfig::resetForTests();
        answer = test::runTask(client().getSignatureToken(endpoint(), "t1", "s", "cd", "QES", "1"));
        EXPECT_EQ(answer.errorCode, "A.CALL");
    }
    EXPECT_FALSE(linesWith("POST: http://platform.example/api/v2/authentication/signature/token").isEmpty());
}

// Answers carrying documents may be large, an account up to the largest settings the program lets a person
// save; every other answer is capped at the small size.
TEST_F(CalvixClientTest, AnswerCapsDependOnTheOperation) {
    const std::string content(2 << 20, 'A');
    reply = [&](const RawRequest&) {
        return ok({{"success", true}, {"document", {{"contentB64", content}}}, {"token", content}});
    };
    const auto document = test::runTask(client().getDocument(endpoint(), "c-1", "d-1"));
    EXPECT_TRUE(document.success);
    // The document comes decoded; its text is not kept.
    ASSERT_TRUE(document.content.has_value());
    EXPECT_EQ(document.content->size(), qsizetype(content.size() / 4 * 3));
    EXPECT_TRUE(document.document.contentB64.isEmpty());
    const auto token = test::runTask(client().getSignatureToken(endpoint(), "t1", "s", "cd", "QES", "1"));
    EXPECT_EQ(token.errorCode, "A.CALL");
    EXPECT_EQ(token.errorMessage, "ANSWER.TOO.LARGE");
    EXPECT_FALSE(linesWith("|FAILED|EXC.ZQT: A.CALL-ANSWER.TOO.LARGE").isEmpty());

    qint64 size = AnswerLimits::kAccount;
    reply = [&](const RawRequest&) {
        return test::RawReply::json(
            200, "OK",
            test::paddedJson(size, R"({"success":true,"account":{"userId":"u-1","settingsB64":")", R"("}})"));
    };
    const auto account = test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
    EXPECT_TRUE(account.success);
    EXPECT_GT(account.account.settingsB64.size(), SettingsLimits::kMaxText);
    size = AnswerLimits::kAccount + 1;
    const auto tooLarge = test::runTask(client().getAccountInfo(endpoint(), "t1", "actor-1"));
    EXPECT_EQ(tooLarge.errorCode, "A.CALL");
    EXPECT_EQ(tooLarge.errorMessage, "ANSWER.TOO.LARGE");
}

TEST_F(CalvixClientTest, SignatureRefusalRaisesThePlatformCode) {
    reply = [](const RawRequest&) {
        return ok({{"success", false}, {"errorCode", "019"}, {"errorMessage", "wrong"}});
    };
    const auto failure = failureOf(client().signCADES(endpoint(), "ZGln", false, false));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, "019");
    EXPECT_EQ(failure->message, "wrong");
    const QStringList severe = lines.filter(QRegularExpression("^SEVERE"));
    ASSERT_EQ(severe.size(), 1);
    EXPECT_TRUE(severe[0].contains("CLX.CLIENT.SIGN.CADES [********]|false|RES.KO: 019|wrong"))
        << severe[0].toStdString();
}

TEST_F(CalvixClientTest, CertificateCheckTimesOutWithAnEmptyChain) {
    reply = [](const RawRequest&) {
        auto r = RawReply::json(200, "OK", "{}");
        r.delayMs = 2000;
        return r;
    };
    const auto answer = runWithDelay(client().verifyCertificate(endpoint(), "MIIB"), 25);
    EXPECT_EQ(answer.errorCode, "A.TIMEOUT");
    EXPECT_TRUE(answer.trustChain.empty());
    for (const char* step : {"ANALYZING.VERIFY.CERT.1 ", "ANALYZING.VERIFY.CERT.1.CERT ",
                             "ANALYZING.VERIFY.CERT.5 ", "ANALYZING.VERIFY.CERT.7 "})
        EXPECT_EQ(linesWith(step).size(), 1) << step;
    EXPECT_TRUE(linesWith("ANALYZING.VERIFY.CERT.2 ").isEmpty());
}
