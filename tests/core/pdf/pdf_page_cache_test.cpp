// The drawn-image cache keeps within its byte bound, dropping the least recently shown image first.
#include "core/pdf/pdf_page_cache.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// 100 x 100 ARGB: 40,000 bytes.
QImage image(QColor colour = Qt::white) {
    QImage i(100, 100, QImage::Format_ARGB32_Premultiplied);
    i.fill(colour);
    return i;
}

PdfImageKey page(int n, double scale = 1) {
    return PdfImageKey{n, PdfImageKey::milli(scale), QRect()};
}

TEST(PdfPageCache, DropsTheLeastRecentlyShownToStayWithinItsBound) {
    PdfPageCache cache(100000);
    cache.insert(page(1), image());
    cache.insert(page(2), image());
    EXPECT_EQ(cache.bytes(), 80000);
    // Page 1 shown again: page 2 is now the least recently shown and makes room for page 3.
    EXPECT_FALSE(cache.show(page(1)).isNull());
    cache.insert(page(3), image());
    EXPECT_TRUE(cache.contains(page(1)));
    EXPECT_FALSE(cache.contains(page(2)));
    EXPECT_TRUE(cache.contains(page(3)));
    EXPECT_EQ(cache.bytes(), 80000);
    EXPECT_EQ(cache.peakBytes(), 80000);
    EXPECT_TRUE(cache.show(page(2)).isNull());

    // The same key again replaces, it does not add.
    cache.insert(page(3), image(Qt::red));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.show(page(3)).pixelColor(0, 0), QColor(Qt::red));

    // An image larger than the bound is not kept and drops nothing.
    cache.insert(page(4), QImage(200, 200, QImage::Format_ARGB32));
    EXPECT_FALSE(cache.contains(page(4)));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_LE(cache.peakBytes(), cache.bound());
}

TEST(PdfPageCache, FindsThePagesSharpestWholeDrawing) {
    PdfPageCache cache(1000000);
    cache.insert(page(1, 0.5), image(Qt::blue));
    cache.insert(page(1, 2), image(Qt::green));
    cache.insert(PdfImageKey{1, PdfImageKey::milli(4), QRect(0, 0, 512, 512)}, image(Qt::red));
    cache.insert(page(2, 3), image(Qt::black));
    EXPECT_EQ(cache.sharpestOfPage(1).pixelColor(0, 0), QColor(Qt::green));
    EXPECT_TRUE(cache.sharpestOfPage(3).isNull());
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_TRUE(cache.sharpestOfPage(1).isNull());
}

}  // namespace
