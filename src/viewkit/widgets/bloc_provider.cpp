// Controller providers.
#include "viewkit/widgets/bloc_provider.h"

namespace velmora {

BlocProviderBase::BlocProviderBase(std::shared_ptr<BlocBase> bloc, Factory factory, QWidget* child,
                                   QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)), _factory(std::move(factory)), _child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding it to the layout also makes this widget its parent, the link lookup() climbs to get
    // here.
    if (child) layout->addWidget(child);
}

const std::shared_ptr<BlocBase>& BlocProviderBase::bloc() {
    // The first non-null result is kept; a factory that returned null runs again on the next call.
    if (!_bloc && _factory) _bloc = _factory();
    return _bloc;
}

}  // namespace velmora
