// The brand configuration the process platform keeps for one tenant and brand: which parts of the
// signing page are shown, the language, fallback return addresses and provider key, and the
// orientation of the case's field coordinates. Every field is a text; switches are on only for the
// exact text "true".
#pragma once

#include <QString>

#include "core/utils/json_fields.h"

namespace velmora::process {

// Stores the brand's settings as raw texts and interprets them only on reading. fromJson() fills
// the fields through kKeys, and the const getters then turn the private ones into booleans or
// trimmed addresses, while the codes, language and provider key are public and come unprocessed.
// An odd switch text therefore raises nothing and simply reads as off. A new setting needs a field
// with its default, a row in kKeys and, when private, a getter.
class BrandConf {
public:
    // Every default, then every listed key that is present and not null (values must be JSON texts;
    // a wrong type raises JsonTypeError).
    static BrandConf fromJson(const OrderedJson& json);

    // Trimmed on each call while the stored text stays as read; an address of blanks only comes
    // out empty, the same as one that was not given.
    QString redirectUriSuccess() const { return _redirectUriSuccess.trimmed(); }
    QString redirectUriFailed() const { return _redirectUriFailed.trimmed(); }

    // This part is shown by default, so a document hides it with any text other than "true", ""
    // included.
    bool visibleHeader() const { return on(_visibleHeader); }
    bool visibleCommand() const { return on(_visibleCommand); }
    bool visibleLeft() const { return on(_visibleLeft); }
    bool visibleRight() const { return on(_visibleRight); }
    bool visibleBottom() const { return on(_visibleBottom); }
    // Independent of visibleLeft(): with both defaults the left part is visible and collapsed at
    // once.
    bool collapsedLeft() const { return on(_collapsedLeft); }
    bool visibleThumb() const { return on(_visibleThumb); }
    bool visibleSigned() const { return on(_visibleSigned); }
    bool visibleSigning() const { return on(_visibleSigning); }
    bool visibleUpload() const { return on(_visibleUpload); }
    bool visibleDownload() const { return on(_visibleDownload); }
    bool visibleGotofolder() const { return on(_visibleGotofolder); }
    bool visibleNavDoc() const { return on(_visibleNavDoc); }
    bool visibleNavPage() const { return on(_visibleNavPage); }
    bool visibleZoom() const { return on(_visibleZoom); }
    // Not combined with the A, B and C switches below: this one can be off while visibleFieldsA()
    // still answers true, so a caller that wants both conditions must test both.
    bool visibleFields() const { return on(_visibleFields); }
    bool visibleFieldsA() const { return on(_visibleFieldsA); }
    bool visibleFieldsB() const { return on(_visibleFieldsB); }
    bool visibleFieldsC() const { return on(_visibleFieldsC); }
    bool visibleInfo() const { return on(_visibleInfo); }
    bool visibleNotes() const { return on(_visibleNotes); }
    bool visibleMessage() const { return on(_visibleMessage); }
    bool visibleAttributes() const { return on(_visibleAttributes); }
    bool visibleDocAttributes() const { return on(_visibleDocAttributes); }
    // Says nothing about visibility: editableMessage() can be true while visibleMessage() is
    // false.
    bool editableMessage() const { return on(_editableMessage); }
    bool editableAttributes() const { return on(_editableAttributes); }
    bool editableDocAttributes() const { return on(_editableDocAttributes); }
    bool visibleRollback() const { return on(_visibleRollback); }
    bool visibleComplete() const { return on(_visibleComplete); }
    bool visibleCompleteExt() const { return on(_visibleCompleteExt); }
    // The one switch that depends on another: "true" for visibleCompleteTsp alone gives false,
    // because visibleCompleteExt defaults to "false"; the document has to turn on both.
    bool visibleCompleteTsp() const { return on(_visibleCompleteTsp) && visibleCompleteExt(); }
    bool refusable() const { return on(_refusable); }
    bool forwardable() const { return on(_forwardable); }
    bool addrecipient() const { return on(_addrecipient); }
    bool askrecipient() const { return on(_askrecipient); }
    bool naturalCoordinates() const { return on(_naturalCoords); }

    // Read directly.
    QString tenantCode = QStringLiteral("none");
    // The default is the word "none", not an empty text, so isEmpty() does not detect a brand that
    // was not configured.
    QString brandCode = QStringLiteral("none");
    QString lang = QStringLiteral("en");
    // Empty unless the document gives it, unlike the two codes above.
    QString signatureProviderKey;

private:
    // Exact comparison without trimming or case folding: "True", " true", "1" and an empty text
    // are all off.
    static bool on(const QString& value) { return value == QLatin1String("true"); }
    struct Key;
    // Key is incomplete here and the array has no bound, so the table can be looped over only in
    // the source file that defines both.
    static const Key kKeys[];

    // Both addresses start empty, so the getters answer an empty text when the document leaves
    // them out.
    QString _redirectUriSuccess;
    QString _redirectUriFailed;
    // These defaults decide what a document that omits a key gets. A null value counts as omitted,
    // whereas "" replaces the default and turns the switch off.
    QString _visibleHeader = QStringLiteral("true");
    QString _visibleCommand = QStringLiteral("true");
    QString _visibleLeft = QStringLiteral("true");
    QString _visibleRight = QStringLiteral("true");
    QString _visibleBottom = QStringLiteral("true");
    QString _collapsedLeft = QStringLiteral("true");
    QString _visibleThumb = QStringLiteral("true");
    QString _visibleSigned = QStringLiteral("true");
    QString _visibleSigning = QStringLiteral("true");
    QString _visibleUpload = QStringLiteral("true");
    QString _visibleDownload = QStringLiteral("true");
    QString _visibleEmail = QStringLiteral("true");
    QString _visibleGotofolder = QStringLiteral("true");
    QString _visibleNavDoc = QStringLiteral("true");
    QString _visibleNavPage = QStringLiteral("true");
    QString _visibleZoom = QStringLiteral("true");
    QString _visibleFields = QStringLiteral("true");
    QString _visibleFieldsA = QStringLiteral("true");
    QString _visibleFieldsB = QStringLiteral("true");
    QString _visibleFieldsC = QStringLiteral("true");
    // From here the switches start off and the document must enable them with "true"; changing one
    // of these defaults changes the page for brands that never mention the key.
    QString _visibleInfo = QStringLiteral("false");
    QString _visibleNotes = QStringLiteral("false");
    QString _visibleMessage = QStringLiteral("false");
    QString _visibleAttributes = QStringLiteral("false");
    QString _visibleDocAttributes = QStringLiteral("false");
    QString _editableMessage = QStringLiteral("false");
    QString _editableAttributes = QStringLiteral("false");
    QString _editableDocAttributes = QStringLiteral("false");
    QString _visibleRollback = QStringLiteral("false");
    QString _visibleComplete = QStringLiteral("false");
    QString _visibleCompleteExt = QStringLiteral("false");
    QString _visibleCompleteTsp = QStringLiteral("false");
    QString _refusable = QStringLiteral("false");
    QString _forwardable = QStringLiteral("false");
    QString _addrecipient = QStringLiteral("false");
    QString _askrecipient = QStringLiteral("false");
    // Unlike the switches just above it starts on, so a document has to give another text, such as
    // "false", to make naturalCoordinates() answer false.
    QString _naturalCoords = QStringLiteral("true");
};

}  // namespace velmora::process
