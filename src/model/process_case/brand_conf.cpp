// Reading the brand configuration.
#include "model/process_case/brand_conf.h"

namespace velmora::process {

// Builds a BrandConf from JSON by walking a table that pairs a JSON key with a pointer to the
// QString member it fills. fromJson() starts from the in-class defaults and overwrites only fields
// whose key carries a value, so a partial document still gives a complete configuration. Texts are
// stored as they come; trimming and the test for "true" are left to the getters.
struct BrandConf::Key {
    const char* name;
    // Only QString members fit this pointer type, so a switch has to be held as text to be listed
    // in the table.
    QString BrandConf::*field;
};

// The reading order: the addresses, language, tenant, brand and provider key, then the switches.
const BrandConf::Key BrandConf::kKeys[] = {
    {"redirectUriSuccess", &BrandConf::_redirectUriSuccess},
    {"redirectUriFailed", &BrandConf::_redirectUriFailed},
    {"lang", &BrandConf::lang},
    {"tenantCode", &BrandConf::tenantCode},
    {"brandCode", &BrandConf::brandCode},
    {"signatureProviderKey", &BrandConf::signatureProviderKey},
    {"visibleHeader", &BrandConf::_visibleHeader},
    {"visibleCommand", &BrandConf::_visibleCommand},
    {"visibleLeft", &BrandConf::_visibleLeft},
    {"visibleRight", &BrandConf::_visibleRight},
    {"visibleBottom", &BrandConf::_visibleBottom},
    {"collapsedLeft", &BrandConf::_collapsedLeft},
    {"visibleThumb", &BrandConf::_visibleThumb},
    {"visibleSigned", &BrandConf::_visibleSigned},
    {"visibleSigning", &BrandConf::_visibleSigning},
    {"visibleUpload", &BrandConf::_visibleUpload},
    {"visibleDownload", &BrandConf::_visibleDownload},
    {"visibleEmail", &BrandConf::_visibleEmail},
    {"visibleGotofolder", &BrandConf::_visibleGotofolder},
    {"visibleNavDoc", &BrandConf::_visibleNavDoc},
    {"visibleNavPage", &BrandConf::_visibleNavPage},
    {"visibleZoom", &BrandConf::_visibleZoom},
    {"visibleFields", &BrandConf::_visibleFields},
    {"visibleFieldsA", &BrandConf::_visibleFieldsA},
    {"visibleFieldsB", &BrandConf::_visibleFieldsB},
    {"visibleFieldsC", &BrandConf::_visibleFieldsC},
    {"visibleInfo", &BrandConf::_visibleInfo},
    {"visibleNotes", &BrandConf::_visibleNotes},
    {"visibleMessage", &BrandConf::_visibleMessage},
    {"visibleAttributes", &BrandConf::_visibleAttributes},
    {"visibleDocAttributes", &BrandConf::_visibleDocAttributes},
    {"editableMessage", &BrandConf::_editableMessage},
    {"editableAttributes", &BrandConf::_editableAttributes},
    {"editableDocAttributes", &BrandConf::_editableDocAttributes},
    {"visibleRollback", &BrandConf::_visibleRollback},
    {"visibleComplete", &BrandConf::_visibleComplete},
    {"visibleCompleteExt", &BrandConf::_visibleCompleteExt},
    {"visibleCompleteTsp", &BrandConf::_visibleCompleteTsp},
    {"refusable", &BrandConf::_refusable},
    {"forwardable", &BrandConf::_forwardable},
    {"addrecipient", &BrandConf::_addrecipient},
    {"askrecipient", &BrandConf::_askrecipient},
    {"naturalCoords", &BrandConf::_naturalCoords},
};

BrandConf BrandConf::fromJson(const OrderedJson& json) {
    json::requireObject(json, "brand");
    BrandConf conf;
    // Keys outside the table are ignored, and with several values of a wrong type the first in
    // table order is the one that raises. Since conf is local, a raise discards it and the caller
    // gets no half-filled configuration. For example, {"lang": "de", "visibleInfo": "true"}
    // changes two fields, while _visibleLeft keeps its default "true". Moving out of value is
    // fine, as it lives for one pass only.
    for (const Key& key : kKeys)
        if (auto value = json::optString(json, key.name)) conf.*key.field = std::move(*value);
    return conf;
}

}  // namespace velmora::process
