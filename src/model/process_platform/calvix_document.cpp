// Reading a case document.
#include "model/process_platform/calvix_document.h"

namespace velmora {

using namespace calvix;

// Builds one document from its JSON object: an absent or null key leaves its member an empty text,
// while a value of another type throws, so a half-read document is never returned.
CalvixDocument CalvixDocument::fromJson(const Json& json) {
    CalvixDocument d;
    readText(json, "documentId", d.documentId);
    readText(json, "clientId", d.clientId);
    readText(json, "mimeType", d.mimeType);
    readText(json, "name", d.name);
    readText(json, "description", d.description);
    readText(json, "order", d.order);
    readText(json, "password", d.password);
    readText(json, "contentB64", d.contentB64);
    acceptText(json, "documentUuid");
    return d;
}

}  // namespace velmora
