// Independent renderers as the judges of what a PDF shows: Poppler (pdftoppm), MuPDF (mutool draw) and
// Ghostscript (gs), each run as its own program on the bytes, every page drawn with its annotations at a low
// resolution (the test pages are plain text). A test compares a renderer's drawing of one file with the same
// renderer's drawing of another: which renderer is right does not matter, only whether either draws
// otherwise.
#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <vector>

#include "support/test_env.h"

namespace velmora::test {

enum class Renderer { poppler, mupdf, ghostscript };

inline constexpr std::array<Renderer, 2> kRenderers = {Renderer::poppler, Renderer::mupdf};
// The three renderers this machine has: Ghostscript reads some files otherwise than the other two (a key
// written twice, a cross-reference section after a stream).
inline constexpr std::array<Renderer, 3> kThreeRenderers = {Renderer::poppler, Renderer::mupdf,
                                                            Renderer::ghostscript};

inline const char* rendererName(Renderer renderer) {
    switch (renderer) {
        case Renderer::poppler:
            return "Poppler";
        case Renderer::mupdf:
            return "MuPDF";
        default:
            return "Ghostscript";
    }
}

// Whether the renderers' programs are installed (scripts/setup installs poppler-utils, mupdf-tools and
// ghostscript).
inline bool renderersInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
}

// What a renderer drew of a file: nothing when it could not open it (or gave up on it), else its pages.
struct Drawing {
    bool opened = false;
    std::vector<QImage> pages;
};

// `pdf` drawn by `renderer` at `dpi`. A renderer that exits with an error but draws pages has opened the file
// (it drew what it could); one that draws no page, or runs for more than a minute, has not.
inline Drawing draw(Renderer renderer, const QByteArray& pdf, int dpi = 36) {
    const QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("in.pdf"));
    writeFile(input, pdf);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (renderer == Renderer::poppler) {
        process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), input,
                                                   folder.filePath(QStringLiteral("page"))});
    } else if (renderer == Renderer::ghostscript) {
        // -dSAFER: the file reaches no other file; -dNOPAUSE -dBATCH: every page, then exit.
        process.start(
            QStringLiteral("gs"),
            {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dNOPAUSE"),
             QStringLiteral("-dBATCH"), QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-r%1").arg(dpi),
             QStringLiteral("-sOutputFile=%1").arg(folder.filePath(QStringLiteral("page-%d.ppm"))), input});
    } else {
        process.start(
            QStringLiteral("mutool"),
            {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
             QStringLiteral("-o"), folder.filePath(QStringLiteral("page-%d.pnm")), input});
    }
    Drawing drawing;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return drawing;
    }
    // pdftoppm names its pages page-1.ppm (zero-padded to the width of the last number), mutool page-1.pnm,
    // gs page-1.ppm:
    // ordered by their number.
    QStringList names = QDir(folder.path()).entryList({QStringLiteral("page-*")}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const auto number = [](const QString& name) {
            return name.section('-', 1).section('.', 0, 0).toInt();
        };
        return number(a) < number(b);
    });
    for (const QString& name : names) drawing.pages.emplace_back(folder.filePath(name));
    drawing.opened = !drawing.pages.empty();
    return drawing;
}

// How `changed` draws otherwise than `reference` in `renderer`: "" when alike, or when the renderer cannot
// open `reference` (it judges nothing then); else what differs ("page 1", "2 pages, not 1", "not opened").
inline QString drawnOtherwise(Renderer renderer, const Drawing& reference, const Drawing& changed) {
    if (!reference.opened) return {};
    if (!changed.opened)
        return QStringLiteral("%1 cannot open it").arg(QLatin1String(rendererName(renderer)));
    if (changed.pages.size() != reference.pages.size())
        return QStringLiteral("%1 draws %2 pages, not %3")
            .arg(QLatin1String(rendererName(renderer)))
            .arg(changed.pages.size())
            .arg(reference.pages.size());
    for (std::size_t i = 0; i < reference.pages.size(); ++i)
        if (reference.pages[i].convertToFormat(QImage::Format_RGB32) !=
            changed.pages[i].convertToFormat(QImage::Format_RGB32))
            return QStringLiteral("%1 draws page %2 otherwise")
                .arg(QLatin1String(rendererName(renderer)))
                .arg(i + 1);
    return {};
}

// Which of the three renderers that open `original` cannot open `changed` (a copy with an update appended,
// a signature say), or draw another number of its pages: "" when each opens it as it opened the original;
// a renderer that cannot open the original judges nothing.
inline QString openedAsBefore(const QByteArray& original, const QByteArray& changed, int dpi = 18) {
    QStringList failures;
    for (const Renderer renderer : kThreeRenderers) {
        const Drawing before = draw(renderer, original, dpi);
        if (!before.opened) continue;
        const Drawing after = draw(renderer, changed, dpi);
        if (!after.opened)
            failures << QStringLiteral("%1 cannot open it").arg(QLatin1String(rendererName(renderer)));
        else if (after.pages.size() != before.pages.size())
            failures << QStringLiteral("%1 draws %2 pages, not %3")
                            .arg(QLatin1String(rendererName(renderer)))
                            .arg(after.pages.size())
                            .arg(before.pages.size());
    }
    return failures.join(QStringLiteral("; "));
}

}  // namespace velmora::test
