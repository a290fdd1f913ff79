// A preset's image reduced once to what a stamp shows: an A4 scan and a phone's photo come out with at most
// 1875 pixels on their longer side, in proportion, in their own kind (grey PNG, JPEG), with their
// transparency, and looking as they did at a stamp's size; an image within the bound keeps its bytes.
#include "core/appearance/stamp_image.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <stdexcept>

#include "core/appearance/appearance_composer.h"
#include "support/image_ink.h"
#include "support/stamp_images.h"

namespace velmora {
namespace {

// The mean difference of the two images' pixels (each channel, alpha weighted in), 0 to 255, both drawn
// at `size` as a stamp shows them.
double differenceAt(const QByteArray& a, const QByteArray& b, QSize size) {
    const auto shown = [&](const QByteArray& bytes) {
        return QImage::fromData(bytes)
            .convertToFormat(QImage::Format_ARGB32)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage x = shown(a);
    const QImage y = shown(b);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row)
        for (int column = 0; column < size.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * size.width() * size.height());
}

QByteArray formatOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

TEST(StampImageTest, TheBoundIsTheWidestFieldAtPrintResolution) {
    EXPECT_EQ(StampImage::kMaxSide, 1875);
    EXPECT_EQ(StampImage::reducedSize({2480, 3508}), QSize(1326, 1875));
    EXPECT_EQ(StampImage::reducedSize({4000, 3000}), QSize(1875, 1406));
    EXPECT_EQ(StampImage::reducedSize({1875, 10}), QSize(1875, 10));
    EXPECT_EQ(StampImage::reducedSize({20000, 2}), QSize(1875, 1));
}

TEST(StampImageTest, ScansAndPhotosComeOutReducedInTheirKindLookingTheSame) {
    const struct {
        const char* name;
        QByteArray image;
        QSize reduced;
        QByteArray format;
        bool grey;
    } cases[] = {
        {"A4 scan", test::a4SignatureScan(), {1326, 1875}, "png", true},
        {"phone photo", test::phonePhoto(), {1875, 1406}, "jpeg", false},
    };
    for (const auto& c : cases) {
        const QByteArray reduced = StampImage::reduce(c.image);
        const QImage image = QImage::fromData(reduced);
        EXPECT_EQ(image.size(), c.reduced) << c.name;
        EXPECT_EQ(formatOf(reduced), c.format) << c.name;
        EXPECT_EQ(image.isGrayscale(), c.grey) << c.name;
        EXPECT_LT(reduced.size(), c.image.size()) << c.name;
        // At the size a large stamp shows it, the reduced image looks as the original does.
        const QSize stamp = QImage::fromData(c.image).size().scaled(600, 600, Qt::KeepAspectRatio);
        EXPECT_LT(differenceAt(reduced, c.image, stamp), 1.5) << c.name;
        // Reduced once: reducing again changes nothing.
        EXPECT_EQ(StampImage::reduce(reduced), reduced) << c.name;
    }
}

TEST(StampImageTest, TransparencyIsKeptAndSmallImagesKeepTheirBytes) {
    // A transparent picture with its ink in the middle, larger than the bound.
    const QByteArray inked = test::inkedImage({4000, 1000}, {1000, 250, 2000, 500}, 0xFF2040A0);
    const QByteArray reduced = StampImage::reduce(inked);
    const QImage image = QImage::fromData(reduced);
    ASSERT_EQ(image.size(), QSize(1875, 469));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
    EXPECT_EQ(image.pixel(937, 234), 0xFF2040A0u);
    EXPECT_LT(differenceAt(reduced, inked, {400, 100}), 1.0);
    // Within the bound: the very bytes.
    const QByteArray small = test::solidImage(1875, 1200, 0xFF112233, "JPEG");
    EXPECT_EQ(StampImage::reduce(small).constData(), small.constData());
}

TEST(StampImageTest, WhatIsNoImageOrTooLargeToDecodeIsRefused) {
    EXPECT_THROW(StampImage::reduce("not an image"), std::runtime_error);
    // A small file that declares more pixels than may be decoded: refused before decoding.
    QImage blank(9000, 8000, QImage::Format_Mono);
    blank.fill(0);
    const QByteArray declared = test::encodeImage(blank);
    ASSERT_GT(qint64(9000) * 8000, AppearanceComposer::kMaxPixels);
    EXPECT_THROW(StampImage::reduce(declared), std::length_error);
}

// The ink of an appearance: what is not wholly transparent in it.
TEST(StampImageTest, InkBoundsLeaveTheTransparentMarginsOut) {
    const auto png = [](QSize size, QRect ink) {
        return QImage::fromData(test::inkedImage(size, ink, 0x20000000));
    };
    EXPECT_EQ(StampImage::inkBounds(png({300, 100}, {20, 30, 150, 40})), QRect(20, 30, 150, 40));
    EXPECT_EQ(StampImage::inkBounds(png({300, 100}, {0, 0, 300, 100})), QRect(0, 0, 300, 100));
    EXPECT_TRUE(StampImage::inkBounds(png({300, 100}, {})).isEmpty());
    EXPECT_TRUE(StampImage::inkBounds(QImage()).isEmpty());
}

}  // namespace
}  // namespace velmora
