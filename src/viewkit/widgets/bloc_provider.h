// Provides a controller to the widgets below it: created at once or on the first lookup, found by
// walking up from any descendant.
#pragma once

#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/bloc/bloc.h"

namespace velmora {

class BlocProviderBase : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<std::shared_ptr<BlocBase>()>;

    // `bloc` given: provided at once; otherwise `factory` runs on the first lookup.
    BlocProviderBase(std::shared_ptr<BlocBase> bloc, Factory factory, QWidget* child,
                     QWidget* parent = nullptr);

    const std::shared_ptr<BlocBase>& bloc();
    bool created() const { return static_cast<bool>(_bloc); }
    QWidget* child() const { return _child; }

    // The nearest provided controller of type T above (or at) `from`, or nullptr.
    template <class T>
    static std::shared_ptr<T> lookup(QWidget* from) {
        for (QWidget* w = from; w; w = w->parentWidget())
            if (auto* provider = qobject_cast<BlocProviderBase*>(w))
                if (auto found = std::dynamic_pointer_cast<T>(provider->bloc())) return found;
        return nullptr;
    }

private:
    std::shared_ptr<BlocBase> _bloc;
    Factory _factory;
    QWidget* _child;
};

template <class T>
std::shared_ptr<T> lookupBloc(QWidget* from) {
    return BlocProviderBase::lookup<T>(from);
}

}  // namespace velmora
