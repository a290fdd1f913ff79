// One document of the process interface: its file, its bytes, its type by name, the temporary signed
// copy and the flag of a signed document not yet saved locally.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "helpers/models/pkcs7.h"

namespace velmora::process {

class VelmoraDocument {
public:
    VelmoraDocument();

    // Sets the path, the file name (after the last "/" or "\"), a new viewer source name and the type flags.
    void setFilePath(const QString& newPath);
    // Type flags by the ending of the signed name (when set) or the file name, lower-cased.
    void setTypeByName();
    // The lower-cased extension with its dot of the signed name (when set) or the file name; "" when none.
    QString fileExt() const;
    // The file name with its extension cut, "-signed" and the extension; the file name when that fails.
    QString getSignedPdfName() const;
    // Keeps the parsed outermost envelope of a .p7m document; for a ".pdf.p7m" file its encapsulated
    // content (none for a detached envelope) becomes the bytes to show. Never fails.
    void setPkcs7(const Pkcs7& envelope);

    QString key;
    QString documentId;
    QString path;
    QString fileName;
    QString signedName;
    QString tempPath;
    QString viewName;
    std::optional<QByteArray> bytes;
    std::optional<QByteArray> viewBytes;
    std::optional<Pkcs7> pkcs7;
    qint64 size = 0;
    bool isPdf = false;
    bool isP7m = false;
    bool isXml = false;
    bool isDocument = true;
    bool isRendered = false;
    bool isAnalyzed = false;
    // Signed in the running completion and not yet saved locally.
    bool pendingSave = false;
    int p7mLevels = -1;
    int index = -1;
};

}  // namespace velmora::process
