// A preview of an appearance is made on the pool: asking for it only looks up. The first ask answers
// nothing and has the picture made; once it is, the asker is told and the picture at the size asked is
// there; another size is stood in for by the one made until it is made too; bytes that are no image are
// told once and draw nothing. The facts (size, ink) come the same way.
#include "viewkit/widgets/preview_image.h"

#include <gtest/gtest.h>

#include <QTest>

#include "support/image_ink.h"

using namespace velmora;

namespace {

TEST(PreviewImageTest, PicturesAndFactsAreMadeOnThePoolAndKept) {
    const QByteArray png = test::inkedImage({400, 100}, {100, 20, 200, 60}, 0xFF203080);
    QObject receiver;
    int told = 0;
    const auto tell = [&] { ++told; };

    const PreviewImage::Shown first = PreviewImage::picture(png, QSizeF(200, 50), 1.0, &receiver, tell);
    EXPECT_FALSE(first.exact);
    EXPECT_TRUE(first.image.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 5000));
    const PreviewImage::Shown made = PreviewImage::picture(png, QSizeF(200, 50), 1.0, &receiver, tell);
    ASSERT_TRUE(made.exact);
    EXPECT_EQ(made.image.size(), QSize(200, 50));
    EXPECT_EQ(made.image.pixel(100, 25), 0xFF203080u);
    EXPECT_EQ(qAlpha(made.image.pixel(10, 5)), 0);

    // Another size: the one made stands in, the new one is made, at twice the pixels for a ratio of 2.
    const PreviewImage::Shown standIn = PreviewImage::picture(png, QSizeF(100, 25), 2.0, &receiver, tell);
    EXPECT_FALSE(standIn.exact);
    EXPECT_EQ(standIn.image.size(), QSize(200, 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 2; }, 5000));
    const PreviewImage::Shown sharp = PreviewImage::picture(png, QSizeF(100, 25), 2.0, &receiver, tell);
    ASSERT_TRUE(sharp.exact);
    EXPECT_EQ(sharp.image.devicePixelRatio(), 2.0);

    const std::optional<PreviewImage::Facts> facts = PreviewImage::facts(png, &receiver, tell);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->size, QSize(400, 100));
    EXPECT_EQ(facts->ink, QRect(100, 20, 200, 60));

    // No image: told once, nothing drawn, not tried again.
    const QByteArray junk("not an image");
    EXPECT_TRUE(PreviewImage::picture(junk, QSizeF(50, 20), 1.0, &receiver, tell).image.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 3; }, 5000));
    const int madeBefore = PreviewImage::made();
    EXPECT_TRUE(PreviewImage::picture(junk, QSizeF(60, 20), 1.0, &receiver, tell).image.isNull());
    QTest::qWait(50);
    EXPECT_EQ(PreviewImage::made(), madeBefore);
    EXPECT_EQ(told, 3);
}

}  // namespace
