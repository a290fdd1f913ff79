// Inline markup of translated texts: pieces cut at "||", kinds by their very beginning.
#include <gtest/gtest.h>

#include "helpers/utils/text_markup.h"

namespace velmora {
namespace {

using K = MarkupKind;

TEST(TextMarkup, PiecesAndKindsInOrder) {
    const auto pieces = parseMarkup(
        QStringLiteral("Open ||https://example.org/help|| or ||ico:support||img:logo||ica:download:DoDocDownloadEvent:x"
                       "||ima:mail:|| ico:spaced||HTTPS://upper||ICO:upper"));
    const QList<MarkupPiece> expected = {
        {K::text, "Open ", "", ""},
        {K::link, "https://example.org/help", "", ""},
        {K::text, " or ", "", ""},
        {K::icon, "ico:support", "support", ""},
        {K::image, "img:logo", "logo", ""},
        // Parts after the event name are ignored.
        {K::iconButton, "ica:download:DoDocDownloadEvent:x", "download", "DoDocDownloadEvent"},
        {K::imageButton, "ima:mail:", "mail", ""},
        // Nothing is trimmed and prefixes match only at the start and in lower case.
        {K::text, " ico:spaced", "", ""},
        {K::text, "HTTPS://upper", "", ""},
        {K::text, "ICO:upper", "", ""},
    };
    EXPECT_EQ(pieces, expected);
}

TEST(TextMarkup, EdgeTexts) {
    const struct {
        QString text;
        QList<MarkupPiece> expected;
    } cases[] = {
        {"", {{K::text, "", "", ""}}},
        {"plain", {{K::text, "plain", "", ""}}},
        // Empty pieces between and around separators are kept, so counts of pieces stay right.
        {"||a||||", {{K::text, "", "", ""}, {K::text, "a", "", ""}, {K::text, "", "", ""}, {K::text, "", "", ""}}},
        {"ica:", {{K::iconButton, "ica:", "", ""}}},
        {"http://not-a-link", {{K::text, "http://not-a-link", "", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMarkup(c.text), c.expected) << c.text.toStdString();
}

}  // namespace
}  // namespace velmora
