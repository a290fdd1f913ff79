// The organisation sign-in data: the authorisation address, the tenant of a provider page and the
// values of the redirect.
#include "model/signer/standalone/signer_oauth.h"

#include <gtest/gtest.h>

#include <QUrl>

#include "support/test_env.h"

using namespace velmora::standalone;

// The first address is compared as one whole string, so parameter order and the unescaped ":" and
// "/" inside redirect_uri are part of what is expected.
TEST(SignerOauth, AuthorisationAddressKeepsOrdinaryValuesAndEncodesSeparators) {
    SignerOauth oauth;
    oauth.authority = "https://login.example.test/common";
    oauth.clientId = "11111111-2222-3333-4444-555555555555";
    oauth.scope = "openid";
    oauth.sentState = "0123456789abcdef0123456789abcdef";
    oauth.redirectUri = "https://app.example.test:8443/signin/redirect";
    EXPECT_EQ(oauth.urlAuthorizeLogon(),
              "https://login.example.test/common/oauth2/v2.0/authorize?response_type=code"
              "&client_id=11111111-2222-3333-4444-555555555555&scope=openid"
              "&state=0123456789abcdef0123456789abcdef"
              "&redirect_uri=https://app.example.test:8443/signin/redirect&prompt=login");

    // A value can neither end its parameter nor add one.
    oauth.clientId = "abc&login_hint=x";
    oauth.scope = "openid profile+mail";
    // A bare "#" here would start the URL's fragment and cut off "&prompt=login", which is why the
    // fragment is checked to be empty below.
    oauth.redirectUri = "https://app.example.test/cb#frag";
    const QUrl url(oauth.urlAuthorizeLogon());
    const QUrlQuery query(url);
    QStringList keys;
    for (const auto& [key, value] : query.queryItems()) keys << key;
    // The list fixes both order and count: an unescaped "&" in the client id would add login_hint
    // as a seventh key.
    EXPECT_EQ(keys, QStringList({"response_type", "client_id", "scope", "state", "redirect_uri", "prompt"}));
    // FullyDecoded is needed because the default form may leave separators such as %26
    // percent-encoded.
    EXPECT_EQ(query.queryItemValue("client_id", QUrl::FullyDecoded), "abc&login_hint=x");
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "openid profile+mail");
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "https://app.example.test/cb#frag");
    EXPECT_EQ(url.fragment(), "");
}

TEST(SignerOauth, TenantOnlyFromALoginPage) {
    // The tenant is whatever lies between the leading "/" and a final "/login", inner slashes
    // included, so "/a/b/login" gives "a/b"; with an empty middle, as in "//login", or no leading
    // slash, the old tenant stays.
    const std::pair<const char*, const char*> cases[] = {
        {"/contoso.example/login", "contoso.example"}, {"/login", "before"},        {"//login", "before"},
        {"/contoso/oauth2/v2.0/authorize", "before"},  {"contoso/login", "before"}, {"/a/b/login", "a/b"}};
    for (const auto& [path, expected] : cases) {
        SignerOauth oauth;
        // A non-empty start value tells a tenant left alone from one that was cleared.
        oauth.tenant = "before";
        oauth.setTenant(path);
        EXPECT_EQ(oauth.tenant, expected) << path;
    }
}

TEST(SignerOauth, RedirectValuesAbsentAreEmpty) {
    SignerOauth oauth;
    oauth.code = "old";
    // "%201" is an escaped space followed by the digit 1, hence "s 1".
    oauth.setResponse(QUrlQuery("state=s%201&session_state=ss&code=c-1.x_y"));
    EXPECT_EQ(oauth.state, "s 1");
    EXPECT_EQ(oauth.sessionState, "ss");
    EXPECT_EQ(oauth.code, "c-1.x_y");
    // The same object takes a second redirect, so "ss" and "c-1.x_y" must not outlive a refused
    // sign-in.
    oauth.setResponse(QUrlQuery("error=access_denied&state=s2"));
    EXPECT_EQ(oauth.state, "s2");
    EXPECT_EQ(oauth.sessionState, "");
    EXPECT_EQ(oauth.code, "");
}
