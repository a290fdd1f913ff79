// The signature presets of the settings document.
#include "core/settings/setting_signatures.h"

namespace velmora {

namespace {

// Converts the signature presets between their JSON form and structs, in both directions. Reading
// starts at SettingSignatures, which hands each section it finds to that section's own fromJson;
// the PAdES section passes its two arrays through the list helpers to the element types. Writing
// follows the same tree through toJson. The two directions share nothing but the key texts, so a
// key added or renamed in one must be changed in the other, or its value is lost on the next save.
template <typename T>
QList<T> listFromJson(const OrderedJson& object, const char* key) {
    QList<T> list;
    const OrderedJson* array = json::member(object, key);
    // An absent array reads as an empty list, while a value of another type raises an error.
    if (!array) return list;
    if (!array->is_array())
        throw JsonTypeError(QStringLiteral("\"%1\": expected array").arg(QString::fromUtf8(key)));
    // An element that fails to parse raises out of the whole list; no partial list is returned.
    for (const auto& element : *array) list.append(T::fromJson(element));
    return list;
}

template <typename T>
OrderedJson listToJson(const QList<T>& list) {
    // Created as an array explicitly, so an empty list is written as [] and not as null.
    OrderedJson array = OrderedJson::array();
    for (const auto& element : list) array.push_back(element.toJson());
    return array;
}

}  // namespace

SettingPadesPreference SettingPadesPreference::fromJson(const OrderedJson& json) {
    SettingPadesPreference p;
    // A null element becomes a preset with no member set instead of an error, so it keeps its
    // place in the list and the later presets keep their index.
    if (json.is_null()) return p;
    json::requireObject(json, "pades preference");
    p.key = json::optString(json, "key");
    p.type = json::optString(json, "type");
    // The dots belong to the key itself: these are flat members of one object, not nested objects.
    p.descLocKey = json::optString(json, "desc.loc.key");
    p.desc = json::optString(json, "desc");
    // Optional flags keep "not given" apart from false, so code using a preset must decide what an
    // unset one means.
    p.editable = json::optBool(json, "editable");
    p.reason = json::optBool(json, "reason");
    p.tsp = json::optBool(json, "tsp");
    p.ltv = json::optBool(json, "ltv");
    p.signerName = json::optString(json, "signer.name");
    p.reasonText = json::optString(json, "reason.text");
    p.text = json::optString(json, "text");
    p.date = json::optString(json, "date");
    p.fontFamily = json::optString(json, "font.family");
    p.fontSize = json::optInt(json, "font.size");
    p.colorText = json::optString(json, "color.text");
    p.colorGrap = json::optString(json, "color.grap");
    p.scale = json::optBool(json, "scale");
    p.layout = json::optString(json, "layout");
    p.imgKey = json::optString(json, "img.key");
    p.locks = json::optString(json, "locks");
    return p;
}

OrderedJson SettingPadesPreference::toJson() const {
    // The local variable and the namespace share the name json. Before "::" only the namespace is
    // considered, so json::toJson still reaches the helper while json["key"] indexes the object.
    OrderedJson json = OrderedJson::object();
    // Each key is assigned whether or not its member is set. The assignments also fix the order of
    // the keys in the written text, since the object keeps insertion order.
    json["key"] = json::toJson(key);
    json["type"] = json::toJson(type);
    json["desc.loc.key"] = json::toJson(descLocKey);
    json["desc"] = json::toJson(desc);
    json["editable"] = json::toJson(editable);
    json["reason"] = json::toJson(reason);
    json["tsp"] = json::toJson(tsp);
    json["ltv"] = json::toJson(ltv);
    json["signer.name"] = json::toJson(signerName);
    json["reason.text"] = json::toJson(reasonText);
    json["text"] = json::toJson(text);
    json["date"] = json::toJson(date);
    json["font.family"] = json::toJson(fontFamily);
    json["font.size"] = json::toJson(fontSize);
    json["color.text"] = json::toJson(colorText);
    json["color.grap"] = json::toJson(colorGrap);
    json["scale"] = json::toJson(scale);
    json["layout"] = json::toJson(layout);
    json["img.key"] = json::toJson(imgKey);
    json["locks"] = json::toJson(locks);
    return json;
}

SettingPadesImage SettingPadesImage::fromJson(const OrderedJson& json) {
    SettingPadesImage image;
    // As with the presets, a null entry stays in the list as an image without key or data.
    if (json.is_null()) return image;
    json::requireObject(json, "pades image");
    image.key = json::optString(json, "key");
    // The text is kept as it came; nothing is decoded or checked at this point.
    image.base64 = json::optString(json, "base64");
    return image;
}

OrderedJson SettingPadesImage::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["key"] = json::toJson(key);
    json["base64"] = json::toJson(base64);
    return json;
}

SettingPades SettingPades::fromJson(const OrderedJson& json) {
    // Unlike the list elements, the section has no shortcut for null; its value goes straight to
    // the object check.
    json::requireObject(json, "pades");
    SettingPades pades;
    pades.preferences = listFromJson<SettingPadesPreference>(json, "preferences");
    pades.images = listFromJson<SettingPadesImage>(json, "images");
    return pades;
}

OrderedJson SettingPades::toJson() const {
    OrderedJson json = OrderedJson::object();
    // Both arrays are always written, so a section read without "images" comes back with an empty
    // array.
    json["preferences"] = listToJson(preferences);
    json["images"] = listToJson(images);
    return json;
}

SettingCades SettingCades::fromJson(const OrderedJson& json) {
    json::requireObject(json, "cades");
    SettingCades cades;
    cades.matrioska = json::optString(json, "matrioska");
    cades.parallel = json::optString(json, "parallel");
    cades.counter = json::optString(json, "counter");
    return cades;
}

OrderedJson SettingCades::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["matrioska"] = json::toJson(matrioska);
    json["parallel"] = json::toJson(parallel);
    json["counter"] = json::toJson(counter);
    return json;
}

SettingXades SettingXades::fromJson(const OrderedJson& json) {
    json::requireObject(json, "xades");
    SettingXades xades;
    xades.quale = json::optString(json, "quale");
    return xades;
}

OrderedJson SettingXades::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["quale"] = json::toJson(quale);
    return json;
}

SettingSignatures SettingSignatures::fromJson(const OrderedJson& json) {
    json::requireObject(json, "signatures");
    SettingSignatures signatures;
    // The optional is filled only when the section is found, which keeps a missing section
    // distinct from one that is present but has no members set.
    if (const OrderedJson* pades = json::member(json, "pades"))
        signatures.pades = SettingPades::fromJson(*pades);
    if (const OrderedJson* cades = json::member(json, "cades"))
        signatures.cades = SettingCades::fromJson(*cades);
    if (const OrderedJson* xades = json::member(json, "xades"))
        signatures.xades = SettingXades::fromJson(*xades);
    return signatures;
}

OrderedJson SettingSignatures::toJson() const {
    OrderedJson json = OrderedJson::object();
    // All three section keys are assigned, even for a section that was not read.
    json["pades"] = json::optionalToJson(pades);
    json["cades"] = json::optionalToJson(cades);
    json["xades"] = json::optionalToJson(xades);
    return json;
}

}  // namespace velmora
