// The result-text markup: segments cut at "||", prefixes matched at the very start in lower case,
// nothing trimmed, a button's key and event name and nothing after them.
#include "core/localization/result_markup.h"

#include <gtest/gtest.h>

using namespace velmora;
using Kind = MarkupPiece::Kind;

TEST(ResultMarkupTest, CutsSegmentsIntoPieces) {
    struct Case {
        QString text;
        QList<MarkupPiece> pieces;
    };
    const Case cases[] = {
        {"", {}},
        {"Plain text ", {{Kind::text, "Plain text ", ""}}},
        {"Save it||ica:iconDownload:DoDocDownloadEvent",
         {{Kind::text, "Save it", ""}, {Kind::iconButton, "iconDownload", "DoDocDownloadEvent"}}},
        {"ico:iconSign||img:pngLogo||ima:pngP7m:DoDocEmailSendEvent:extra:parts",
         {{Kind::icon, "iconSign", ""},
          {Kind::image, "pngLogo", ""},
          {Kind::imageButton, "pngP7m", "DoDocEmailSendEvent"}}},
        // Upper-case or indented prefixes are plain text; blanks stay.
        {"ICO:iconSign|| ico:iconSign",
         {{Kind::text, "ICO:iconSign", ""}, {Kind::text, " ico:iconSign", ""}}},
        // A button without an event name, an unknown name, and an empty segment between separators.
        {"ica:iconEmail||||ica:iconEmail:NoSuchEvent",
         {{Kind::iconButton, "iconEmail", ""},
          {Kind::text, "", ""},
          {Kind::iconButton, "iconEmail", "NoSuchEvent"}}},
        // A single bar is text.
        {"a|b", {{Kind::text, "a|b", ""}}},
        // A web address segment is a link (its whole segment); other schemes and upper case are text.
        {"See||https://help.example.test/a||http://plain.example.test||HTTPS://upper.example.test",
         {{Kind::text, "See", ""},
          {Kind::link, "https://help.example.test/a", ""},
          {Kind::text, "http://plain.example.test", ""},
          {Kind::text, "HTTPS://upper.example.test", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseResultMarkup(c.text), c.pieces);
    }
}
