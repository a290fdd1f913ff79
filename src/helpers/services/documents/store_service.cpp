// The standalone local store: folders, user values and environment values.
#include "helpers/services/documents/store_service.h"

#include <QDir>
#include <QStandardPaths>

#include "auth/model/signer.h"
#include "helpers/services/settings/environment_properties.h"
#include "helpers/utils/clock.h"

namespace velmora::standalone {
namespace {

// Decides where the program's files live and carries user values between the key-value store and
// the shared Signer and SignerSettings objects. init has to run before initStorage, which builds
// the store path from the data folder; the methods that save values need initStorage first and
// otherwise log an error and return. Store errors while saving are logged and not passed on, so
// callers get no sign of a failed save.
QString languageStoreCode(LanguageTypes language) {
    return language == LanguageTypes::italiano ? QStringLiteral("it") : QStringLiteral("en");
}

}  // namespace

StoreService& StoreService::instance() {
    static StoreService service;
    return service;
}

// Clears only this object's state; values already loaded into Signer and SignerSettings stay.
void StoreService::resetForTests() {
    auto& s = instance();
    s._pathDoc.clear();
    s._pathTmp.clear();
    s._store.reset();
    s.pendingSave = false;
}

QString StoreService::homeFolder() {
    // qgetenv gives an empty result for an unset variable as well as an empty one, so either case
    // moves on to the next choice.
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (!home.isEmpty()) return home;
    const QString profile = QString::fromLocal8Bit(qgetenv("USERPROFILE"));
    if (!profile.isEmpty()) return profile;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void StoreService::init() {
    const QString dataFolder = homeFolder() + QStringLiteral("/.velmora");
    const QString tmp = dataFolder + QStringLiteral("/tmp");
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP: ") + tmp);
    if (QDir(tmp).exists() || QDir().mkpath(tmp))
        _pathTmp = tmp;
    else
        consoleLine(QStringLiteral("STORE.SERVICE.INIT.TMP.ERROR: cannot create ") + tmp);
    // Set even when the temporary folder could not be made, so initStorage and sandboxLogs still
    // get their base folder.
    _pathDoc = dataFolder;
    consoleLine(QStringLiteral("STORE.SERVICE.INIT.DOC: ") + _pathDoc);
}

void StoreService::initStorage() {
    auto& signer = Signer::instance();
    auto& settings = SignerSettings::instance();
    try {
        // The object stays in _store even if open() throws below. The reads then still run, and
        // the null checks in the saving methods pass.
        _store = std::make_unique<KeyValueStore>(_pathDoc + QStringLiteral("/store.json"));
        try {
            _store->open();
        } catch (const StoreException& e) {
            // The values below fall back to their defaults; the file itself is kept.
            logger().severe(e.code() + QLatin1Char('-') + e.message());
        }
        // Each value_or below replaces only an absent value; a value that is present wins over the
        // default.
        const auto text = [this](const char* key) { return _store->getString(QString::fromLatin1(key)); };
        const auto& env = EnvironmentProperties::instance();
        signer.userid = text("velmora.userid").value_or(QString());
        settings.setLanguage(text("language").value_or(QString()));
        signer.email = text("velmora.email").value_or(QString());
        // The fallbacks for the three URLs come from the environment values, so
        // loadEnvironmentProperties has to run earlier for the asset's URLs to count. Once
        // storeSignerLogin has saved the URLs, the stored ones take precedence.
        settings.recoveryUrl = text("recovery.url").value_or(env.recoveryPage);
        settings.supportUrl = text("support.url").value_or(env.tarvosSupport);
        settings.guideUrl = text("guide.url").value_or(env.guidePage);
        settings.setLogLevel(text("loglevel").value_or(QStringLiteral("info")));
        signer.lastLogin = text("last.login").value_or(QString());
        signer.lastCode = text("last.code").value_or(QString());
        signer.hideTutorial = text("hide.tutorial").value_or(QStringLiteral("0"));
        // Only the exact text "0" turns the automatic tutorial on. A missing key becomes "0" one
        // line above, so a new user gets it.
        signer.autoTutorial = signer.hideTutorial == QLatin1String("0");
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("STORE.SERVICE.INIT.ERROR ") + QString::fromUtf8(e.what()));
    }
    VLOG_FINE(logger(), QStringLiteral("STORE.SERVICE.INIT ") + signer.userid + QLatin1Char('|') +
                            signer.email + QLatin1Char('|') + signer.lastLogin + QLatin1Char('|') +
                            settings.recoveryUrl + QLatin1Char('|') + settings.supportUrl);
}

void StoreService::loadEnvironmentProperties() {
    try {
        // Handlers are tried in order, so a CodedException is logged with its code and message
        // before the general handler is considered.
        EnvironmentProperties::instance().loadFromAsset();
    } catch (const CodedException& e) {
        logger().severe(QStringLiteral("ENVIRONMENT.PROPERTIES.ERROR ") + e.code() + QLatin1Char('-') +
                        e.message());
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("ENVIRONMENT.PROPERTIES.ERROR ") + QString::fromUtf8(e.what()));
    }
}

// The cache and application data folders are only reported here; the store keeps its own files
// under _pathDoc and _pathTmp.
void StoreService::infoDebugSandbox() {
    VLOG_FINEST(logger(), QStringLiteral("STORE.SERVICE.TMP: ") + _pathTmp);
    VLOG_FINEST(logger(), QStringLiteral("STORE.SERVICE.CAC: ") +
                              QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    VLOG_FINEST(logger(), QStringLiteral("STORE.SERVICE.SUP: ") +
                              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString StoreService::sandboxTemporaries() const {
    consoleLine(QStringLiteral("STORE.SERVICE.TMP.GEt ") + _pathTmp);
    return _pathTmp;
}

QString StoreService::sandboxLogs() const {
    // Stays empty before init instead of turning into "/logs" at the root;
    // LoggerManager::initialize refuses an empty folder. The folder is not created here.
    const QString logs = _pathDoc.isEmpty() ? QString() : _pathDoc + QStringLiteral("/logs");
    consoleLine(QStringLiteral("STORE.SERVICE.LOGS.GET ") + logs);
    return logs;
}

// Joins strings only, so init must have set _pathTmp beforehand.
QString StoreService::sandboxFileTemporary(const QString& name) const {
    const QString file = _pathTmp + QLatin1Char('/') + name;
    consoleLine(QStringLiteral("STORE.SERVICE.TEMPORARY ") + file + QLatin1Char('|') + name);
    return file;
}

// Apart from lastCode and the time, the values are read from Signer and SignerSettings, so the
// caller fills those first. Keys are written one after another: an exception at one skips the
// rest, while those before it have already been handed to the store.
void StoreService::storeSignerLogin(const QString& lastCode) {
    if (!_store) return logger().severe(QStringLiteral("STORE.SIGNER.LOGIN.ERROR the store is not open"));
    const auto& signer = Signer::instance();
    const auto& settings = SignerSettings::instance();
    try {
        // Signer::lastLogin is not touched here, so during the session it still holds the earlier
        // login; storeSignerLogout brings in this new time.
        _store->setString(QStringLiteral("last.login"),
                          Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        _store->setString(QStringLiteral("velmora.userid"), signer.userid);
        _store->setString(QStringLiteral("velmora.email"), signer.email);
        // Two codes are possible: "it" for italiano and "en" for any other language.
        _store->setString(QStringLiteral("language"), languageStoreCode(settings.selectedLanguage));
        _store->setString(QStringLiteral("last.code"), lastCode);
        _store->setString(QStringLiteral("recovery.url"), settings.recoveryUrl);
        _store->setString(QStringLiteral("support.url"), settings.supportUrl);
        _store->setString(QStringLiteral("guide.url"), settings.guideUrl);
    } catch (const StoreException& e) {
        logger().severe(QStringLiteral("STORE.SIGNER.LOGIN.ERROR ") + e.code() + QLatin1Char('-') +
                        e.message());
    }
}

// Writes nothing: it reads back the time saved at login, so that Signer::lastLogin now tells of
// the session that is ending.
void StoreService::storeSignerLogout() {
    if (!_store) return logger().severe(QStringLiteral("STORE.SIGNER.LOGOUT.ERROR the store is not open"));
    Signer::instance().lastLogin = _store->getString(QStringLiteral("last.login")).value_or(QString());
}

void StoreService::storeSignerSetting() {
    if (!_store) return logger().severe(QStringLiteral("STORE.SIGNER.SETTING.ERROR the store is not open"));
    const auto& signer = Signer::instance();
    const auto& settings = SignerSettings::instance();
    const QString language = languageStoreCode(settings.selectedLanguage);
    try {
        _store->setString(QStringLiteral("language"), language);
        _store->setString(QStringLiteral("loglevel"), settings.logLevel);
        _store->setString(QStringLiteral("hide.tutorial"), signer.hideTutorial);
        // Placed after the three writes inside the try block, so this line appears only when none
        // of them threw.
        VLOG_FINE(logger(), QStringLiteral("STORE.SIGNER.SETTING: |") + language + QLatin1Char('|') +
                                settings.logLevel + QLatin1Char('|') + signer.hideTutorial);
    } catch (const StoreException& e) {
        logger().severe(QStringLiteral("STORE.SIGNER.SETTING.ERROR ") + e.code() + QLatin1Char('-') +
                        e.message());
    }
}

// The list goes under a key of its own, which initStorage does not load into the signer.
void StoreService::storeEnabledServices(const QStringList& services) {
    if (!_store) return logger().severe(QStringLiteral("STORE.ENABLED.SERVICES.ERROR the store is not open"));
    try {
        _store->setStringList(QStringLiteral("velmora.services"), services);
    } catch (const StoreException& e) {
        logger().severe(QStringLiteral("STORE.ENABLED.SERVICES.ERROR ") + e.code() + QLatin1Char('-') +
                        e.message());
    }
}

}  // namespace velmora::standalone
