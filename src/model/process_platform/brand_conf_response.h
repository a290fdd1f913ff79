// The answer of the brand configuration request.
#pragma once

#include "model/process_case/brand_conf.h"
#include "model/process_platform/calvix_response.h"

namespace velmora {

class BrandConfResponse : public CalvixResponse {
public:
    process::BrandConf brand;
    QString confB64;

    static BrandConfResponse empty() {
        BrandConfResponse r;
        r.setEmpty();
        return r;
    }
    static BrandConfResponse error(const QString& code, const QString& message) {
        BrandConfResponse r;
        r.setError(code, message);
        return r;
    }
    // A non-empty "confB64" (Base64 of UTF-8 JSON of an object) wins over the "brand" object.
    static BrandConfResponse fromJson(const calvix::Json* map) {
        BrandConfResponse r;
        r.readBase(map);
        if (!r.success || !map) return r;
        calvix::readText(*map, "confB64", r.confB64);
        if (!r.confB64.isEmpty())
            r.brand = process::BrandConf::fromJson(calvix::decodeBase64JsonObject(r.confB64));
        else if (const calvix::Json* brand = wire::optObject(*map, "brand"))
            r.brand = process::BrandConf::fromJson(*brand);
        return r;
    }
    QString describe() const override { return QStringLiteral("BrandConfResponse"); }
};

}  // namespace velmora
