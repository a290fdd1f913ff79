// The settings document of the logged-in user or process actor.
#include "core/settings/global_settings.h"

#include "core/brand/assets.h"
#include "core/settings/environment_properties.h"
#include "core/utils/json_fields.h"
#include "core/utils/platform_information.h"

namespace velmora {

namespace {

GlobalSettings* g_instance = nullptr;

QString orNull(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}

// A settings text nested deeper than the readers allow is as broken as one that is not JSON.
void refuseDeepNesting(const QByteArray& bytes, const char* what) {
    if (json::nestsTooDeep(bytes))
        throw JsonTypeError(QStringLiteral("%1 nest deeper than %2 levels")
                                .arg(QString::fromLatin1(what))
                                .arg(json::kMaxNesting));
}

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
    if (!base64) return OrderedJson::object();
    try {
        const auto decoded = QByteArray::fromBase64Encoding(
            base64->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || base64->isEmpty()) throw JsonTypeError(QStringLiteral("settings are not Base64"));
        const QByteArray& bytes = *decoded;
        refuseDeepNesting(bytes, "settings");
        // The parser checks the UTF-8 of every text it reads.
        OrderedJson json = OrderedJson::parse(bytes.constBegin(), bytes.constEnd());
        if (!json.is_object()) throw JsonTypeError(QStringLiteral("settings are not a JSON object"));
        return json;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("PARSER.JSON.FROM.SERVER: ") + QString::fromUtf8(e.what()));
        return OrderedJson::object();
    }
}

OrderedJson GlobalSettings::defaultDocument() {
    // The asset may come from the override folder: it is outside input like any other.
    const QByteArray bytes = readAsset(QString::fromLatin1(kDefaultAssetPath));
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
    instance() = std::move(fresh);
    return instance();
}

void GlobalSettings::readFrom(const OrderedJson& json) {
    json::requireObject(json, "settings");
    const auto& environment = EnvironmentProperties::instance();
    version = json::optString(json, "version");
    revisiong = json::optString(json, "revisiong");
    customerCode = json::optString(json, "customerCode");
    lang = json::optString(json, "lang");
    recovery = json::optString(json, "recovery").value_or(environment.recoveryPage);
    support = json::optString(json, "support").value_or(environment.tarvosSupport);
    json::optString(json, "guide");  // must be a text or null; not kept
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
    return QString::fromLatin1(QByteArray::fromStdString(toJson().dump()).toBase64());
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
    for (const auto& image : signatures->pades->images)
        if (image.key && *image.key == key) return image.base64;
    return std::nullopt;
}

}  // namespace velmora
