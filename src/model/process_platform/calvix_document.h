// One document of a case on the process platform, also the document of a download answer.
#pragma once

#include <QString>

#include "model/process_platform/calvix_json.h"

namespace velmora {

struct CalvixDocument {
    QString documentId;
    QString clientId;
    QString mimeType;
    QString name;
    QString description;
    QString order;
    QString password;
    // The document's bytes in Base64, when the platform sends them.
    QString contentB64;

    // Reads the members by key; "documentUuid" must be a text and is not kept. Throws
    // wire::WireFormatError for a value of the wrong type.
    static CalvixDocument fromJson(const calvix::Json& json);
};

}  // namespace velmora
