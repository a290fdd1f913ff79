// The organisation sign-in page's navigation decisions: the redirect is taken once and never loaded,
// provider pages name the tenant, and only exact origins count.
#include "standalone/login/entra_navigation_decision.h"

#include <gtest/gtest.h>

#include "core/logging/logger.h"
#include "model/signer/standalone/signer_oauth.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// One navigation and what it must lead to. The table fills these fields by position, so a field
// added or moved here means changing every row in the same order.
struct Case {
    const char* name;
    QString authority;
    QString redirect;
    QString address;
    bool mainFrame;
    // The expected return value of accept; false means the view must not load the address.
    bool allowed;
    QString tenant;  // after the navigation ("before" when unchanged)
    // True when the navigation hands over the sign-in result. The loop then expects one callback,
    // code "c-1" and state "s1", so a row with taken set must carry exactly those values in its
    // query.
    bool taken;
};

const QString kAuthority = QStringLiteral("https://login.example.test/organizations");
const QString kRedirect = QStringLiteral("https://app.example.test/signin/redirect");
// Plain http with an explicit port, so the last two rows show that matching follows the configured
// origin and does not assume https or a default port.
const QString kStandIn = QStringLiteral("http://127.0.0.1:5000");

}  // namespace

TEST(EntraNavigationDecision, RedirectFirstThenProviderPagesByExactOrigin) {
    const Case cases[] = {
        {"provider sign-in page", kAuthority, kRedirect,
         "https://login.example.test/contoso.example/login?x=1", true, true, "contoso.example", false},
        {"provider page elsewhere", kAuthority, kRedirect,
         "https://login.example.test/organizations/oauth2/v2.0/authorize?state=s", true, true, "before",
         false},
        {"provider login without tenant", kAuthority, kRedirect, "https://login.example.test/login", true,
         true, "before", false},
        {"the redirect", kAuthority, kRedirect,
         "https://app.example.test/signin/redirect?code=c-1&state=s1&session_state=ss", true, false, "before",
         true},
        {"the redirect on its default port", kAuthority, kRedirect,
         "https://app.example.test:443/signin/redirect?code=c-1&state=s1", true, false, "before", true},
        {"look-alike redirect host", kAuthority, kRedirect,
         "https://app.example.test.evil.example/signin/redirect?code=c-1&state=s1", true, true, "before",
         false},
        {"look-alike provider host", kAuthority, kRedirect, "https://login.example.test.evil.example/x/login",
         true, true, "before", false},
        {"redirect on another port", kAuthority, kRedirect,
         "https://app.example.test:8443/signin/redirect?code=c-1&state=s1", true, true, "before", false},
        {"redirect over another scheme", kAuthority, kRedirect,
         "http://app.example.test/signin/redirect?code=c-1&state=s1", true, true, "before", false},
        {"another path of the redirect host", kAuthority, kRedirect,
         "https://app.example.test/signin/redirect/more?code=c-1", true, true, "before", false},
        {"provider on another port", kAuthority, kRedirect, "https://login.example.test:444/x/login", true,
         true, "before", false},
        {"an address without origin", kAuthority, kRedirect, "about:blank", true, true, "before", false},
        {"data address", kAuthority, kRedirect, "data:text/html,<p>x</p>", true, true, "before", false},
        {"nothing configured", "", "", "https://login.example.test/contoso/login", true, true, "before",
         false},
        {"nothing configured, page without origin", "", "", "about:blank", true, true, "before", false},
        {"a frame loading the redirect", kAuthority, kRedirect,
         "https://app.example.test/signin/redirect?code=c-1&state=s1", false, false, "before", false},
        {"stand-in sign-in page", kStandIn + "/organizations", kStandIn + "/signin/redirect",
         kStandIn + "/simulator-tenant/login?state=s1", true, true, "simulator-tenant", false},
        {"stand-in redirect", kStandIn + "/organizations", kStandIn + "/signin/redirect",
         kStandIn + "/signin/redirect?code=c-1&state=s1&session_state=ss", true, false, "before", true},
    };
    for (const Case& c : cases) {
        // Built anew for each row so no result carries over. The decision writes its results into
        // this object, which is why the checks below read it after accept.
        SignerOauth oauth;
        oauth.authority = c.authority;
        oauth.redirectUri = c.redirect;
        oauth.tenant = "before";
        // A marker that no row's query contains, so an untouched code can be told from one that
        // was overwritten.
        oauth.code = "none";
        int told = 0;
        // The counter is read straight after accept, so the callback has to run within that call.
        EntraNavigationDecision decision(oauth, [&told] { ++told; });
        EXPECT_EQ(decision.accept(QUrl(c.address), c.mainFrame), c.allowed) << c.name;
        EXPECT_EQ(oauth.tenant, c.tenant) << c.name;
        EXPECT_EQ(told, c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(oauth.code, c.taken ? "c-1" : "none") << c.name;
        // In the frame row accept returns false yet taken is false, so a refusal alone does not
        // mean the code was stored.
        if (c.taken) {
            EXPECT_EQ(oauth.state, "s1") << c.name;
            // The same redirect again is not loaded either, and the controller is not told twice.
            EXPECT_FALSE(decision.accept(QUrl(c.address)));
            EXPECT_EQ(told, 1) << c.name;
        }
    }
}

// The suite's name is the class under test, so the test resets the services by the free call.
TEST(EntraNavigationDecision, LogsOriginAndPathButNeverTheQuery) {
    test::resetServices();
    // Lets records of every level through, so the expected line cannot be filtered out by its
    // level.
    Logger::setRootLevel(Level::All);
    QStringList lines;
    // The listener keeps a reference to the local list, so it must not be called once this test
    // has returned.
    Logger::addRecordListener([&lines](const LogRecord& r) { lines << formatLogLine(r); });
    SignerOauth oauth;
    oauth.authority = kAuthority;
    oauth.redirectUri = kRedirect;
    EntraNavigationDecision decision(oauth, [] {});
    decision.accept(QUrl("https://app.example.test/signin/redirect?code=secret-code&state=s1"));
    // ASSERT stops the test here when nothing was logged, because lines[0] below needs an element.
    // Exactly one record also rules out a second line that might carry the query.
    ASSERT_EQ(lines.size(), 1);
    // Comparing the end of the line ignores whatever the formatter puts in front, and fails if
    // anything such as "?code=secret-code" follows the path.
    EXPECT_TRUE(lines[0].endsWith("OauthForm      : REDIRECT: https://app.example.test | /signin/redirect"))
        << lines[0].toStdString();
    // A port that is not the scheme's default stays in the origin, while the path is dropped.
    EXPECT_EQ(EntraNavigationDecision::origin(QUrl("https://h.example:8443/p")), "https://h.example:8443");
    test::resetServices();
}
