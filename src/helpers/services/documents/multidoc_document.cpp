// The standalone document record.
#include "helpers/services/documents/multidoc_document.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "helpers/services/documents/file_extention.h"
#include "helpers/utils/clock.h"
#include "helpers/utils/logger.h"
#include "helpers/utils/trace_event.h"
#include "helpers/utils/utils.h"

namespace velmora::standalone {
namespace {

// Holds one opened document and derives from its path whatever depends on the name: the viewer
// source name, the type flags and the names of signed outputs. setFilePath starts that chain; the
// naming helpers are pure string work. Only useTemporary reads a file, swapping in the signed
// copy. Shown name, extension and flags prefer signedName, while output names start from name.
const Logger& logger() {
    static const Logger l(QStringLiteral("VelmoraDocument"));
    return l;
}

}  // namespace

// The key is random and not derived from the path, so opening the same file twice gives two
// distinct documents. VistraHandle copies it when it is built.
MultidocDocument::MultidocDocument() : key(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

void MultidocDocument::renewSourceName() {
    sourceName = Clock::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                 QStringLiteral("000Z-") + name;
}

void MultidocDocument::setFilePath(const QString& newPath) {
    path = newPath;
    name = FileExtention::name(newPath);
    // Must follow the assignment of name, because the source name and the type flags are both
    // computed from it.
    renewSourceName();
    setTypeByName();
}

// Only the last ending counts: "a.pdf.p7m" sets isP7m and leaves isPdf false. signedName is a
// plain public field, so whoever changes it has to call this again to refresh the flags.
void MultidocDocument::setTypeByName() {
    const QString shown = (signedName.isEmpty() ? name : signedName).toLower();
    isPdf = shown.endsWith(QLatin1String(".pdf"));
    isP7m = shown.endsWith(QLatin1String(".p7m"));
    isXml = shown.endsWith(QLatin1String(".xml"));
}

QString MultidocDocument::fileExt() const {
    return FileExtention::ext(signedName.isEmpty() ? name : signedName).toLower();
}

QString MultidocDocument::filePath() const {
    // Takes the later of both separators; with neither, cut is -1 and the result is just "/".
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return (cut < 0 ? QString() : path.left(cut)) + QLatin1Char('/');
}

QString MultidocDocument::getFileNameCompact(int max) const {
    const QString shown = signedName.isEmpty() ? name : signedName;
    if (max >= shown.size()) return shown;
    const QString e = fileExt();
    // The 4 covers the three dots plus one, so the result has max - 1 characters: max 20 with
    // ".pdf" keeps 12, and 12 + 3 + 4 = 19.
    const int keep = max - static_cast<int>(e.size()) - 4;
    if (keep <= 0) return shown.left(max - 1);
    return shown.left(keep) + QStringLiteral("...") + e;
}

void MultidocDocument::useTemporary() {
    TraceEvent trace(QStringLiteral("USE.TEMPORARY: "));
    trace.append(existTemporary());
    if (existTemporary()) {
        try {
            // The numbered marks show how far the read got: a trace with "|1" but no "|2" means
            // the open failed.
            trace.append("|1");
            QFile file(temporaryPath);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(
                    (temporaryPath + QStringLiteral(": ") + file.errorString()).toStdString());
            trace.append("|2");
            bytes = file.readAll();
            trace.append("|3");
            size = bytes->size();
            trace.append("|4");
            trace.traceCall(logger());
        } catch (const std::exception& e) {
            trace.appendException(e);
            logger().severe(QStringLiteral("SIGNANDRELOAD.LOADED.ERROR ") + QString::fromUtf8(e.what()));
        }
    }
    trace.append("|5");
    trace.traceCall(logger());
}

QString MultidocDocument::getSignedPdfName() const {
    const QString e = fileExt();
    if (e.size() > name.size()) return name;
    return name.left(name.size() - e.size()) + QStringLiteral("-signed") + e;
}

// Peels two extensions so the suffix lands before the inner one: "a.pdf.p7m" splits into "a",
// ".pdf" and ".p7m" and becomes "a-signed.pdf.p7m".
QString MultidocDocument::getSignedP7mParallel() const {
    const QString e = fileExt();
    if (e.size() > name.size()) return name;
    const QString inner = name.left(name.size() - e.size());
    const QString e2 = FileExtention::ext(inner).toLower();
    return inner.left(inner.size() - e2.size()) + QStringLiteral("-signed") + e2 + e;
}

QString MultidocDocument::getFileNameLevel(int count) const {
    QString s = name;
    for (int i = 0; i < count; ++i)
        if (s.toLower().endsWith(QLatin1String(".p7m")) && s.size() > 4) s.chop(4);
    return s;
}

QString MultidocDocument::getFileRealNameLevel(int level, int count) const {
    QString s = Utils::removeExtensions(name, QStringLiteral("p7m"));
    // Adds count - level endings: for "a.pdf.p7m.p7m.p7m", level 1 of 3 gives "a.pdf.p7m.p7m", and
    // level 3 gives "a.pdf".
    for (int i = level; i < count; ++i) s += QStringLiteral(".p7m");
    return s;
}

}  // namespace velmora::standalone
