// One document of the standalone interface: its file, the bytes the workspace works on, the temporary
// signed copy, the type flags by name, and the names its signed outputs carry.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "helpers/models/pkcs7.h"
#include "helpers/models/signature_exception.h"

namespace velmora::standalone {

class MultidocDocument {
public:
    MultidocDocument();

    // Sets the path, the name (the plain file name of the path), a new viewer source name and the type flags.
    void setFilePath(const QString& newPath);
    // Type flags by the ending of the signed name (when set) or the name, lower-cased.
    void setTypeByName();
    // The lower-cased extension with its dot of the signed name (when set) or the name; "" when none.
    QString fileExt() const;
    // The folder of the path followed by "/".
    QString filePath() const;
    // The shown name cut to max - 1 characters when it is longer than max.
    QString getFileNameCompact(int max) const;

    bool existTemporary() const { return !temporaryPath.isEmpty(); }
    // Replaces the bytes by the temporary signed copy's content; a failure is logged and the bytes stay.
    void useTemporary();

    // Output names; each answers the name itself when it cannot be built.
    QString getSignedPdfName() const;
    QString getSignedP7mMatrioska() const { return name + QStringLiteral(".p7m"); }
    QString getSignedP7mParallel() const;
    // The name with `count` trailing ".p7m" removed (case-insensitive, never the whole name).
    QString getFileNameLevel(int count) const;
    // The name without its ".p7m" endings, then ".p7m" once per level from `level` up to `count`.
    QString getFileRealNameLevel(int level, int count) const;

    QString key;
    QString path;
    QString name;
    QString signedName;
    QString temporaryPath;
    QString sourceName;
    std::optional<QByteArray> bytes;
    std::optional<QByteArray> bytesToView;
    // The outermost CMS envelope of a .p7m document, set by its signature analysis.
    std::optional<Pkcs7> pkcs7;
    // Why the signature analysis could not read the PDF ("PDF.PASSWORD", "PDF.READ"); none when it could.
    // Set by each analysis.
    std::optional<SignatureException> analysisFailure;
    qint64 size = 0;
    bool isPdf = false;
    bool isP7m = false;
    bool isXml = false;
    bool isReal = true;
    bool rendered = false;
    bool analysed = false;
    bool signed_ = false;
    bool deleted = false;
    // Signed and not saved since.
    bool toSave = false;
    int levels = -1;
    int index = -1;

private:
    void renewSourceName();
};

}  // namespace velmora::standalone
