// The settings document of the logged-in user or process actor.
#include "core/settings/global_settings.h"

#include <QThreadPool>
#include <exception>
#include <utility>

#include "core/brand/assets.h"
#include "core/settings/environment_properties.h"
#include "core/utils/json_fields.h"
#include "core/utils/off_thread.h"
#include "core/utils/platform_information.h"
#include "core/utils/thread_handoff.h"

namespace velmora {

namespace {

// Decodes, reads, holds and writes back one settings document. Base64 text goes through
// decodeServerDocument to JSON, then readFrom fills a fresh object, which takes over the
// singleton's content only once the reading has succeeded. readFromServer does the heavy part on
// the pool and leaves the switch to install; parserJsonFromServer and fromJson do the same work in
// place. The object behind g_instance is overwritten and never replaced, so references from
// instance() stay valid when a new document arrives.
GlobalSettings* g_instance = nullptr;

QString orNull(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

// A settings text nested deeper than the readers allow is as broken as one that is not JSON.
void refuseDeepNesting(const QByteArray& bytes, const char* what) {
    // Looks at the raw bytes before any parsing, so that code recursing once per level, such as
    // withoutNulls, has a bounded depth.
    if (json::nestsTooDeep(bytes))
        throw JsonTypeError(QStringLiteral("%1 nest deeper than %2 levels")
                                .arg(QString::fromLatin1(what))
                                .arg(json::kMaxNesting));
}

// The first active entry wins when several are marked. An active entry with an empty key returns
// "", not the fallback.
QString selectedKey(const QList<DashMenu>& menus, const QString& fallback) {
    for (const auto& menu : menus)
        if (menu.active) return menu.key;
    return fallback;
}

}  // namespace

GlobalSettings& GlobalSettings::instance() {
    if (!g_instance) g_instance = new GlobalSettings();
    return *g_instance;
}

const Logger& GlobalSettings::logger() {
    static const Logger logger(QStringLiteral("GlobalSettings "));
    return logger;
}

void GlobalSettings::resetForTests() {
    instance() = GlobalSettings();
}

OrderedJson GlobalSettings::parserJsonFromServer(const std::optional<QString>& base64) {
    // No text at all is a normal case and stays out of the log; an empty text goes on to the
    // decoder, which reports it as a problem.
    if (!base64) return OrderedJson::object();
    QString problem;
    OrderedJson json = decodeServerDocument(*base64, &problem);
    if (!problem.isEmpty()) logger().severe(QStringLiteral("PARSER.JSON.FROM.SERVER: ") + problem);
    return json;
}

OrderedJson GlobalSettings::decodeServerDocument(const QString& base64, QString* problem) {
    try {
        // Without the abort flag Qt skips characters outside the Base64 alphabet, and a damaged
        // text would decode to different bytes instead of failing here.
        const auto decoded = QByteArray::fromBase64Encoding(
            base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // The empty text needs its own test because it is valid Base64 for zero bytes.
        if (!decoded || base64.isEmpty()) throw JsonTypeError(QStringLiteral("settings are not Base64"));
        const QByteArray& bytes = *decoded;
        refuseDeepNesting(bytes, "settings");
        // The parser checks the UTF-8 of every text it reads.
        OrderedJson json = OrderedJson::parse(bytes.constBegin(), bytes.constEnd());
        if (!json.is_object()) throw JsonTypeError(QStringLiteral("settings are not a JSON object"));
        if (problem) problem->clear();
        return json;
    } catch (const std::exception& e) {
        // Decoding, nesting, parse and shape failures all end here, so the caller sees {} plus a
        // reason. With a null `problem`, a failure looks the same as a genuine {}.
        if (problem) *problem = QString::fromUtf8(e.what());
        return OrderedJson::object();
    }
}

namespace {

// The value without its null members, at every depth: the readers take a null member as an absent one.
nlohmann::json withoutNulls(const OrderedJson& value) {
    if (value.is_object()) {
        // Plain nlohmann::json sorts its members by key, whereas the ordered type compares them in
        // sequence; the conversion is what makes member order irrelevant.
        // {"lang":null,"version":"1"} and {"version":"1"} both become {"version":"1"}.
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, member] : value.items())
            if (!member.is_null()) object[key] = withoutNulls(member);
        return object;
    }
    if (value.is_array()) {
        nlohmann::json array = nlohmann::json::array();
        // Null elements stay in an array: they hold a position, and a null layout entry has a
        // meaning of its own in DashMenu::fromJson.
        for (const auto& element : value) array.push_back(withoutNulls(element));
        return array;
    }
    return nlohmann::json(value);
}

}  // namespace

bool GlobalSettings::sameServerDocument(const QString& a, const QString& b) {
    QString problem;
    const OrderedJson first = decodeServerDocument(a, &problem);
    // Has to be tested before comparing: two broken texts would both decode to {} and count as
    // equal.
    if (!problem.isEmpty()) return false;
    const OrderedJson second = decodeServerDocument(b, &problem);
    if (!problem.isEmpty()) return false;
    return withoutNulls(first) == withoutNulls(second);
}

OrderedJson GlobalSettings::defaultDocument() {
    // The asset may come from the override folder: it is outside input like any other.
    const QByteArray bytes = readAsset(QString::fromLatin1(kDefaultAssetPath));
    // Unlike in decodeServerDocument, failures here are not caught but reach the caller, as there
    // is no further document to fall back on in this method.
    refuseDeepNesting(bytes, "default settings");
    OrderedJson json = OrderedJson::parse(bytes.constBegin(), bytes.constEnd());
    if (!json.is_object()) throw JsonTypeError(QStringLiteral("default settings are not a JSON object"));
    return json;
}

QCoro::Task<OrderedJson> GlobalSettings::parserJsonFromAssets() {
    co_return defaultDocument();
}

GlobalSettings& GlobalSettings::fromJson(const OrderedJson& json) {
    GlobalSettings fresh;
    fresh.readFrom(json);
    // Reached only if readFrom did not throw; until then the singleton still holds the previous
    // document.
    instance() = std::move(fresh);
    return instance();
}

GlobalSettings GlobalSettings::read(const OrderedJson& json) {
    GlobalSettings fresh;
    fresh.readFrom(json);
    return fresh;
}

QCoro::Task<std::optional<GlobalSettings>> GlobalSettings::readFromServer(QString base64) {
    // What the pool hands back: the settings read, or what their reading raised, and why the text gave
    // no document (logged here, on the caller's thread).
    struct Reading {
        std::optional<GlobalSettings> settings;
        // Carries the exception over from the pool thread, so that it can be raised again in the
        // awaiting coroutine after the logging.
        std::exception_ptr failure;
        QString problem;
    };
    auto reading = offThread([text = std::move(base64)] {
        Reading read;
        // Returns before the decoder can set a problem, so an empty text yields none without a log
        // line.
        if (text.isEmpty()) return read;
        const OrderedJson json = decodeServerDocument(text, &read.problem);
        // Covers both a failed decoding, where `problem` is set, and a document that really is {},
        // where it stays empty.
        if (json.empty()) return read;
        try {
            read.settings = GlobalSettings::read(json);
        } catch (const std::exception&) {
            read.failure = std::current_exception();
        }
        return read;
    });
    Reading read = co_await std::move(reading);
    if (!read.problem.isEmpty()) logger().severe(QStringLiteral("PARSER.JSON.FROM.SERVER: ") + read.problem);
    // The problem and the failure never occur together: a text with a problem decodes to {} and
    // returns before read() is tried.
    if (read.failure) std::rethrow_exception(read.failure);
    co_return std::move(read.settings);
}

GlobalSettings& GlobalSettings::install(GlobalSettings settings) {
    GlobalSettings& current = instance();
    // After the swap the parameter owns the former document, ready to be handed on.
    std::swap(current, settings);
    // The task body is empty on purpose: the lambda exists to own the former document, whose
    // memory goes when the pool drops the task. Without a pool the parameter frees it on this
    // thread at the end of the call.
    if (QThreadPool* const pool = QThreadPool::globalInstance())
        startHandedOff(*pool, [previous = std::move(settings)] {});
    return current;
}

void GlobalSettings::readFrom(const OrderedJson& json) {
    json::requireObject(json, "settings");
    // Also runs on a pool thread through readFromServer, which relies on the environment values
    // being loaded beforehand and left alone afterwards.
    const auto& environment = EnvironmentProperties::instance();
    version = json::optString(json, "version");
    revisiong = json::optString(json, "revisiong");
    customerCode = json::optString(json, "customerCode");
    lang = json::optString(json, "lang");
    recovery = json::optString(json, "recovery").value_or(environment.recoveryPage);
    support = json::optString(json, "support").value_or(environment.tarvosSupport);
    json::optString(json, "guide");  // must be a text or null; not kept
    // An absent or null section leaves the member none, which the getters below treat as "nothing
    // configured", not as an error.
    if (const OrderedJson* value = json::member(json, "dash")) dash = DashSettings::fromJson(*value);
    if (const OrderedJson* value = json::member(json, "signatureProviders")) {
        if (!value->is_array()) throw JsonTypeError(QStringLiteral("\"signatureProviders\": expected array"));
        signatureProviders.clear();
        for (const auto& element : *value) signatureProviders.append(SignatureProvider::fromJson(element));
    }
    if (const OrderedJson* value = json::member(json, "permissions"))
        permissions = Permissions::fromJson(*value);
    if (const OrderedJson* value = json::member(json, "signatures"))
        signatures = SettingSignatures::fromJson(*value);
}

// Not the mirror of readFrom: the version comes from the environment, not from the document read,
// the revision goes out under "revision", and the signature providers are not written. A document
// read back from this text therefore has no providers.
OrderedJson GlobalSettings::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["version"] = EnvironmentProperties::instance().apiVersion.toStdString();
    // The revision that start-up keeps in AppEngine, read at its source so no start-up order is assumed.
    json["revision"] = PlatformInformation::getApplicationRevision().toStdString();
    json["lang"] = json::toJson(lang);
    json["customerCode"] = json::toJson(customerCode);
    json["recovery"] = json::toJson(recovery);
    json["support"] = json::toJson(support);
    json["dash"] = json::optionalToJson(dash);
    json["permissions"] = json::optionalToJson(permissions);
    json["signatures"] = json::optionalToJson(signatures);
    return json;
}

QString GlobalSettings::toBase64Json() const {
    // Base64 output is pure ASCII, so the Latin-1 conversion loses nothing even when the JSON
    // holds other characters.
    return QString::fromLatin1(QByteArray::fromStdString(toJson().dump()).toBase64());
}

QCoro::Task<QString> GlobalSettings::base64JsonOnPool() const {
    // The copy shares its texts with the document; nothing of it changes while the pool reads it.
    auto encoding = offThread([copy = snapshot()] { return copy.toBase64Json(); });
    QString text = co_await std::move(encoding);
    co_return text;
}

QString GlobalSettings::toString() const {
    return orNull(version) + QLatin1Char('|') + orNull(revisiong) + QLatin1Char('|') + orNull(customerCode) +
           QLatin1Char('|') + orNull(lang);
}

QString GlobalSettings::dashKeySelected() const {
    return dash ? selectedKey(dash->dashmenu, QStringLiteral("hidden")) : QStringLiteral("hidden");
}

QString GlobalSettings::omniKeySelected() const {
    return dash ? selectedKey(dash->omnimenu, QStringLiteral("onlyright")) : QStringLiteral("onlyright");
}

void GlobalSettings::setOmniKeySelected(const QString& key) {
    if (!dash) return;
    // Assigns every entry, clearing the old selection in the same pass. A key that no entry has
    // leaves none active, and omniKeySelected then answers "onlyright".
    for (auto& menu : dash->omnimenu) menu.active = menu.key == key;
}

bool GlobalSettings::isDashCustom() const {
    return permissions && permissions->isEnabled(QStringLiteral("dash.custom"));
}

bool GlobalSettings::isOmniCustom() const {
    return permissions && permissions->isEnabled(QStringLiteral("omni.custom"));
}

std::optional<QString> GlobalSettings::padesImageByKey(const QString& key) const {
    if (!signatures || !signatures->pades) return std::nullopt;
    // An image without a key is passed over and can never match, not even for an empty key.
    for (const auto& image : signatures->pades->images)
        if (image.key && *image.key == key) return image.base64;
    return std::nullopt;
}

}  // namespace velmora
