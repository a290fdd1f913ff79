// The signature presets of the settings document ("signatures"): PAdES presets and their images, and
// the options of CAdES and XAdES signatures.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_fields.h"

namespace velmora {

// One PAdES preset. Every member may be absent (none); all twenty keys are written back.
struct SettingPadesPreference {
    std::optional<QString> key;
    std::optional<QString> type;        // "personal", "group", anything else: all
    std::optional<QString> descLocKey;  // "desc.loc.key", kept only
    std::optional<QString> desc;
    std::optional<bool> editable;
    std::optional<bool> reason;
    std::optional<bool> tsp;
    std::optional<bool> ltv;
    std::optional<QString> signerName;  // "signer.name"
    std::optional<QString> reasonText;  // "reason.text"
    std::optional<QString> text;        // appearance text with %n, %s, %d
    std::optional<QString> date;        // date pattern
    std::optional<QString> fontFamily;  // "font.family"
    std::optional<int> fontSize;        // "font.size"
    std::optional<QString> colorText;   // "color.text": ARGB as a decimal number
    std::optional<QString> colorGrap;   // "color.grap"
    std::optional<bool> scale;
    std::optional<QString> layout;  // "LEFT", "RIGHT", "TOP", "BOTTOM", "FULL", "TEXT"
    std::optional<QString> imgKey;  // "img.key"
    std::optional<QString> locks;   // kept only

    static SettingPadesPreference fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

// One image of the PAdES presets: the image file's bytes in standard Base64.
struct SettingPadesImage {
    std::optional<QString> key;
    std::optional<QString> base64;

    static SettingPadesImage fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

struct SettingPades {
    QList<SettingPadesPreference> preferences;
    QList<SettingPadesImage> images;

    static SettingPades fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

// Kept and written back only.
struct SettingCades {
    std::optional<QString> matrioska;
    std::optional<QString> parallel;
    std::optional<QString> counter;

    static SettingCades fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

// Kept and written back only.
struct SettingXades {
    std::optional<QString> quale;

    static SettingXades fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

struct SettingSignatures {
    std::optional<SettingPades> pades;
    std::optional<SettingCades> cades;
    std::optional<SettingXades> xades;

    static SettingSignatures fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
};

}  // namespace velmora
