// mapIndexed over a list: the function of each index and element, in order.
#pragma once

#include <QList>
#include <type_traits>

namespace velmora {

template <typename T, typename F>
auto mapIndexed(const QList<T>& list, F function) {
    using R = std::invoke_result_t<F, qsizetype, const T&>;
    QList<R> result;
    for (qsizetype i = 0; i < list.size(); ++i) result << function(i, list.at(i));
    return result;
}

}  // namespace velmora
