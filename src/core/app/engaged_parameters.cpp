// Parsing and checking the launch parameters.
#include "core/app/engaged_parameters.h"

#include <QFileInfo>
#include <QUrl>

#include "core/app/globals.h"
#include "core/logging/logger.h"
#include "core/settings/environment_properties.h"

namespace velmora {
namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("EngagedParameters"));
    return l;
}

// Strict parsing refuses a malformed address instead of repairing it. A text without a scheme,
// such as "/back", is relative and fails, and so does an http address with an empty host. Blanks
// around the text are ignored for the check alone; the caller's text is not changed.
bool isWebAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace

// Decides in desktop() which keys may hold a value with further "=" signs. It is no filter on
// keys: an unknown key with a single "=" is still stored.
const QStringList& EngagedParameters::knownKeys() {
    static const QStringList keys = {
        QStringLiteral("tenant"),   QStringLiteral("brand"),        QStringLiteral("role"),
        QStringLiteral("code"),     QStringLiteral("redirect_uri"), QStringLiteral("logo"),
        QStringLiteral("provider"), QStringLiteral("authid"),       QStringLiteral("auth")};
    return keys;
}

// The mask has a fixed length, so a log line does not show how long the secret is. Keys are
// matched exactly, case included.
QString EngagedParameters::loggableValue(const QString& key, const QString& value) {
    if (key == QLatin1String("code") || key == QLatin1String("auth")) return QStringLiteral("********");
    return value;
}

// Splits at the first "=" as desktop() does, so "code=ab==" becomes "code=********" with the
// padding hidden too. Text without "=" comes back unchanged.
QString EngagedParameters::loggableArgument(const QString& argument) {
    const qsizetype first = argument.indexOf(QLatin1Char('='));
    if (first < 0) return argument;
    const QString key = argument.left(first);
    return key + QLatin1Char('=') + loggableValue(key, argument.mid(first + 1));
}

// A directory gives false, and a relative path is looked up from the current working directory.
bool EngagedParameters::namesExistingFile(const QString& argument) {
    return !argument.isEmpty() && QFileInfo(argument).isFile();
}

// True for a key stored with an empty value as well, which value() cannot tell from an absent key.
bool EngagedParameters::contains(const QString& key) const {
    for (const auto& entry : params)
        if (entry.first == key) return true;
    return false;
}

QString EngagedParameters::value(const QString& key) const {
    for (const auto& entry : params)
        if (entry.first == key) return entry.second;
    return {};
}

QStringList EngagedParameters::keys() const {
    QStringList result;
    for (const auto& entry : params) result << entry.first;
    return result;
}

// Keeps each key once: a repeated key overwrites the earlier value and stays at its first
// position, so the last "role=" of a command line wins.
void EngagedParameters::put(const QString& key, const QString& value) {
    for (auto& entry : params)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    params.append({key, value});
}

void EngagedParameters::desktop(const QStringList& arguments) {
    *this = EngagedParameters();
    for (const QString& argument : arguments) {
        // Tested before looking for "=", so an existing file with "=" in its name is not taken for
        // a parameter.
        if (namesExistingFile(argument)) continue;  // a file to open
        const int first = argument.indexOf(QLatin1Char('='));
        if (first < 0) continue;  // a plain file path
        const QString key = argument.left(first);
        // One "=" splits into key and value. A value may hold further "=" (a redirect_uri with a query,
        // a Base64 code with padding) only under a known key; anything else with several "=" is dropped.
        if (argument.indexOf(QLatin1Char('='), first + 1) >= 0 && !knownKeys().contains(key)) continue;
        // For "code=ab==" the first "=" is at 4, and the value stored is "ab==". "code=" stores an
        // empty value.
        put(key, argument.mid(first + 1));
    }
    analyze();
}

// The order of the steps matters: the test for no parameters must come before defaults are put
// into the list, and the environment must be chosen before the return address and code steps read
// its flags.
void EngagedParameters::analyze() {
    // 1. Interface.
    if (params.isEmpty()) {
        valid = true;
        setEnvDefault();
    } else {
        legacy = false;
        experience = QStringLiteral("v3");
    }
    // 2. Logo.
    if (contains(QStringLiteral("logo")) &&
        value(QStringLiteral("logo")).trimmed().toLower() == QLatin1String("true"))
        showLogo = true;
    // 3. Environment.
    if (contains(QStringLiteral("tenant"))) {
        // " WEXTOR " selects that environment; an unrecognised tenant gets the default one, while
        // the list keeps the text as received.
        const QString tenant = value(QStringLiteral("tenant")).trimmed().toLower();
        if (tenant == QLatin1String("wextor"))
            setEnvWextor();
        else if (tenant == QLatin1String("sharepoint"))
            setEnvSharepoint();
        else
            setEnvDefault();
    } else {
        put(QStringLiteral("tenant"), QStringLiteral("default"));
        setEnvDefault();
    }
    // 4. Brand.
    if (value(QStringLiteral("brand")).trimmed().isEmpty())
        put(QStringLiteral("brand"), QStringLiteral("default"));
    // 5. Role: exactly one of the three roles, in any case and with blanks around it.
    const QString role = value(QStringLiteral("role")).trimmed();
    if (role.isEmpty()) {
        put(QStringLiteral("role"), QStringLiteral("SIGNER"));
    } else {
        // The upper-case copy serves the comparison only: "viewer" passes and stays stored as
        // typed.
        const QString upper = role.toUpper();
        if (upper != QLatin1String("SIGNER") && upper != QLatin1String("VIEWER") &&
            upper != QLatin1String("DESIGNER"))
            errorCode = QStringLiteral("PARAMS.ROLE.WRONG");
    }
    // 6. Return address: it is later opened in the system browser, so only an absolute http/https address
    // is taken from outside; anything else gives way to the environment's default.
    const auto& env = EnvironmentProperties::instance();
    const QString fallback = envWextor       ? env.redirectWextor
                             : envSharePoint ? env.redirectSharepoint
                                             : env.redirectDefault;
    const QString redirect = value(QStringLiteral("redirect_uri"));
    if (redirect.trimmed().isEmpty()) {
        redirectDefaulted = true;
        put(QStringLiteral("redirect_uri"), fallback);
    } else if (!isWebAddress(redirect)) {
        // Sets both flags, where a blank address sets only the defaulted one, so trace() can
        // report the refusal after the refused text was overwritten.
        redirectRefused = true;
        redirectDefaulted = true;
        put(QStringLiteral("redirect_uri"), fallback);
    }
    // 7. Code.
    if (!envSharePoint) {
        // No "code" argument gives MISSING, "code=" or blanks give EMPTY.
        if (!contains(QStringLiteral("code")))
            errorCode = QStringLiteral("PARAMS.CODE.MISSING");
        else if (value(QStringLiteral("code")).trimmed().isEmpty())
            errorCode = QStringLiteral("PARAMS.CODE.EMPTY");
        else {
            hasCode = true;
            valid = true;
        }
    }
    // 8. Provider and authid are kept trimmed; auth is accepted and not kept.
    if (contains(QStringLiteral("authid"))) authid = value(QStringLiteral("authid")).trimmed();
    if (contains(QStringLiteral("provider"))) provider = value(QStringLiteral("provider")).trimmed();
}

void EngagedParameters::trace() const {
    if (redirectRefused)
        VLOG_FINE(logger(), QStringLiteral("ENGAGED.PARAMETER.REDIRECT.REFUSED |not an absolute http/https "
                                           "address, the default is used|"));
    // After analyze() the list also holds the defaults it filled in, so these appear beside the
    // received values.
    for (const auto& [key, value] : params)
        VLOG_FINE(logger(), QStringLiteral("ENGAGED.PARAMETER |") + key + QLatin1Char(':') +
                                loggableValue(key, value) + QLatin1Char('|'));
}

}  // namespace velmora
