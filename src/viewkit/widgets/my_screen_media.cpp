// Width classes and size texts.
#include "viewkit/widgets/my_screen_media.h"

#include <QStringList>

namespace velmora {

// Sorts widths into classes and turns size texts into a column count for each class. Both walk the
// classes from narrow to wide: the width lookup stops at the first upper limit above the width,
// and the parser hands its sparse result to getFilledMedia, which carries values upward.
double maxWidthOf(MyScreenMediaType type) {
    switch (type) {
        case MyScreenMediaType::xs:
            return 576;
        case MyScreenMediaType::sm:
            return 768;
        case MyScreenMediaType::md:
            return 1200;
        case MyScreenMediaType::lg:
            return 1400;
        case MyScreenMediaType::xl:
            return 1800;
        case MyScreenMediaType::xxl:
            return 4000;
    }
    return 0;
}

QString prefixOf(MyScreenMediaType type) {
    // Indexed by the enum's value, so the names must keep the enum's order.
    static const char* names[] = {"xs", "sm", "md", "lg", "xl", "xxl"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

const QList<MyScreenMediaType>& screenMediaTypes() {
    static const QList<MyScreenMediaType> list{MyScreenMediaType::xs, MyScreenMediaType::sm,
                                               MyScreenMediaType::md, MyScreenMediaType::lg,
                                               MyScreenMediaType::xl, MyScreenMediaType::xxl};
    return list;
}

MyScreenMediaType MyScreenMedia::getTypeFromWidth(double width) {
    // Limits are exclusive: 575 is xs and 576 is already sm. Widths of 4000 and more fall through
    // to xxl.
    for (MyScreenMediaType type : screenMediaTypes())
        if (maxWidthOf(type) > width) return type;
    return MyScreenMediaType::xxl;
}

QMap<MyScreenMediaType, int> MyScreenMedia::getFlexedDataFromString(const QString& text) {
    QMap<MyScreenMediaType, int> values;
    for (const QString& token : text.split(QLatin1Char(' '))) {
        for (MyScreenMediaType type : screenMediaTypes()) {
            const QString prefix = prefixOf(type);
            // "xxl-4" also contains "xl", but removing "xl-" leaves "x4", which is no number, so
            // the search goes on to xxl and reads 4.
            if (!token.contains(prefix)) continue;
            QString number = token;
            number.remove(prefix + QLatin1Char('-'));
            bool ok = false;
            const int columns = number.toInt(&ok);
            if (ok) {
                // A later token for the same class replaces the earlier one.
                values.insert(type, columns);
                break;
            }
        }
    }
    // "xxl-4 lg-4 md-5" becomes xs 12, sm 12, md 5, lg 4, xl 4, xxl 4.
    return getFilledMedia(values, 12);
}

QMap<MyScreenMediaType, MyDisplayType> MyScreenMedia::getDisplayDataFromString(const QString&) {
    QMap<MyScreenMediaType, MyDisplayType> values;
    for (MyScreenMediaType type : screenMediaTypes()) values.insert(type, MyDisplayType::block);
    return values;
}

}  // namespace velmora
