// Document names and keys.
#include "core/storage/file_extension.h"

#include "core/storage/safe_path.h"
#include "core/utils/utils.h"

namespace velmora {

// Derives file names, extensions and placeholder assets from paths, and builds and takes apart the
// text keys of pages and fields. Keys are plain joined strings without escaping, so the functions
// that cut them depend on which separator they search for and from which end.
QString FileExtention::name(const QString& path) {
    return plainFileName(path);
}

QString FileExtention::ext(const QString& path) {
    const QString extension = Utils::getExtension(path);
    // The dot is added only to a non-empty extension, so the result is never a lone ".".
    return extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
}

QString FileExtention::nameWithoutExt(const QString& path) {
    const QString last = name(path);
    // The extension is taken from the cleaned name, not the path, so its length fits what is cut:
    // "report.pdf" has 10 characters, less 4 leaves "report".
    return last.left(last.size() - ext(last).size());
}

QString placeholderAssetFor(const QString& ext) {
    // The comparisons are case-sensitive, so ".P7M" would get the empty page; callers pass the
    // extension in lower case.
    QString asset = QStringLiteral("empty.pdf");
    if (ext == QLatin1String(".p7m"))
        asset = QStringLiteral("p7m.pdf");
    else if (ext == QLatin1String(".doc") || ext == QLatin1String(".docx"))
        asset = QStringLiteral("docx.pdf");
    else if (ext == QLatin1String(".xls") || ext == QLatin1String(".xlsx"))
        asset = QStringLiteral("xlsx.pdf");
    return QStringLiteral("brand/assets/data/") + asset;
}

QString buildPageKey(int docIndex, const QString& docName, int page) {
    return QString::number(docIndex) + QLatin1Char('-') + docName + QLatin1Char('-') + QString::number(page);
}

QString changePageKey(const QString& pageKey, int page) {
    // Searching from the end matters because the document name may contain dashes:
    // "0-my-doc.pdf-3" with page 5 becomes "0-my-doc.pdf-5".
    return pageKey.left(pageKey.lastIndexOf(QLatin1Char('-'))) + QLatin1Char('-') + QString::number(page);
}

QString buildFieldKey(const QString& docKey, const QString& pageKey, const QString& id) {
    return docKey + QLatin1Char('|') + pageKey + QLatin1Char('|') + id;
}

QString docKeyOfFieldKey(const QString& fieldKey) {
    // The first bar ends the document key, so that key must not contain one itself; bars further
    // on do no harm. A text without a bar is returned whole.
    const int bar = fieldKey.indexOf(QLatin1Char('|'));
    return bar < 0 ? fieldKey : fieldKey.left(bar);
}

}  // namespace velmora
