// The six width classes of the screen and the size texts of the flex grid ("xxl-4 lg-4 md-5").
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace velmora {

enum class MyScreenMediaType { xs, sm, md, lg, xl, xxl };
enum class MyDisplayType { none, block };

// The first width that no longer belongs to the class.
double maxWidthOf(MyScreenMediaType type);
// The class's token in size texts: its name.
QString prefixOf(MyScreenMediaType type);
const QList<MyScreenMediaType>& screenMediaTypes();

class MyScreenMedia {
public:
    // The default gutter of the flex grid.
    static inline double flexSpacing = 24;

    static MyScreenMediaType getTypeFromWidth(double width);
    // Columns per class from a size text; classes without a token follow the previous class, xs 12.
    static QMap<MyScreenMediaType, int> getFlexedDataFromString(const QString& text);
    static QMap<MyScreenMediaType, MyDisplayType> getDisplayDataFromString(const QString& text);
    template <typename T>
    static QMap<MyScreenMediaType, T> getFilledMedia(const QMap<MyScreenMediaType, T>& values,
                                                     T defaultValue) {
        QMap<MyScreenMediaType, T> filled;
        std::optional<T> previous;
        for (MyScreenMediaType type : screenMediaTypes()) {
            if (values.contains(type))
                previous = values.value(type);
            else if (!previous)
                previous = defaultValue;
            filled.insert(type, *previous);
        }
        return filled;
    }
};

}  // namespace velmora
