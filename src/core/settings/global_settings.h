// The settings document of the logged-in user (standalone interface) or of the process actor (process
// interface): layouts, feature switches, signature providers, signature presets with their images,
// language and help addresses. The services deliver it as Base64 JSON with the signer's account; the
// brand's "brand/assets/data/default_settings.json" stands in when they deliver nothing usable.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "core/logging/logger.h"
#include "core/settings/authentication_rules.h"
#include "core/settings/dash_settings.h"
#include "core/settings/permissions.h"
#include "core/settings/setting_signatures.h"
#include "core/settings/signature_provider.h"
#include "core/utils/json_fields.h"

namespace velmora {

class GlobalSettings {
public:
    static constexpr const char* kDefaultAssetPath = "brand/assets/data/default_settings.json";

    // The one instance, created on first use with every member none and no providers.
    static GlobalSettings& instance();

    // Base64 of UTF-8 JSON text to a JSON object; {} for none, "", bad Base64, bad UTF-8, bad JSON or
    // a value that is not an object (each failure logged at SEVERE).
    static OrderedJson parserJsonFromServer(const std::optional<QString>& base64);
    // The same for any thread: nothing is logged, `problem` receives why a text gave {} ("" when it
    // decoded).
    static OrderedJson decodeServerDocument(const QString& base64, QString* problem);
    // Whether two Base64 texts of the server hold the same document: the same JSON value, members in any
    // order, a null member the same as an absent one. A text that does not decode is like no other. For
    // any thread.
    static bool sameServerDocument(const QString& a, const QString& b);
    // The brand's default document. Fails when the asset is missing, nests deeper than the JSON readers
    // allow or is not a JSON object.
    static OrderedJson defaultDocument();
    // The same, for callers that await it.
    static QCoro::Task<OrderedJson> parserJsonFromAssets();

    // Fills the singleton from a new user's or actor's document. The document is read into a fresh
    // object in the creation state and swapped in only when the whole parse succeeds, so a failure
    // (JsonTypeError) leaves the singleton as it was and nothing of a previous document survives.
    static GlobalSettings& fromJson(const OrderedJson& json);
    // The reading of fromJson into a new object, for any thread (nothing logged, the singleton left
    // alone); raises JsonTypeError as fromJson does.
    static GlobalSettings read(const OrderedJson& json);
    // The server's Base64 document decoded and read into a new object on the pool (megabytes with its
    // images), for the caller to install(): none when the text gives no document (none, "", not Base64,
    // not a JSON object; logged at SEVERE as parserJsonFromServer does); raises JsonTypeError for a
    // document of the wrong shape.
    static QCoro::Task<std::optional<GlobalSettings>> readFromServer(QString base64);
    // `settings` becomes the singleton (on the window's thread); what the singleton held is freed on the
    // pool, since a login's document may hold megabytes of images.
    static GlobalSettings& install(GlobalSettings settings);
    OrderedJson toJson() const;
    // The document as the services take it back: JSON text, UTF-8, standard Base64.
    QString toBase64Json() const;
    // The same, made on the pool from a copy of the document (megabytes with its images).
    QCoro::Task<QString> base64JsonOnPool() const;

    // "version|revisiong|customerCode|lang", "null" for none.
    QString toString() const;

    QString dashKeySelected() const;  // "hidden" without an active entry
    QString omniKeySelected() const;  // "onlyright" without an active entry
    void setOmniKeySelected(const QString& key);
    bool isDashCustom() const;
    bool isOmniCustom() const;

    // The Base64 text of the first PAdES image with this key; none when the document has no PAdES
    // section, no images or no image with the key.
    std::optional<QString> padesImageByKey(const QString& key) const;

    // A copy of the document, and putting such a copy back (a change that the service refuses is
    // undone this way).
    GlobalSettings snapshot() const { return *this; }
    void restore(const GlobalSettings& snapshot) { *this = snapshot; }

    // Test seam: back to the creation state.
    static void resetForTests();

    static const Logger& logger();

    std::optional<QString> version;
    std::optional<QString> revisiong;
    std::optional<QString> customerCode;
    std::optional<QString> lang;
    std::optional<QString> recovery;
    std::optional<QString> support;
    std::optional<DashSettings> dash;
    QList<SignatureProvider> signatureProviders;
    std::optional<Permissions> permissions;
    std::optional<SettingSignatures> signatures;

private:
    GlobalSettings() = default;
    void readFrom(const OrderedJson& json);
};

}  // namespace velmora
