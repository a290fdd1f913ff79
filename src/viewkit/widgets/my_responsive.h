// Hands the width class of the window to a builder, and builds again when the class changes. A builder
// that answers the content it built before keeps it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "viewkit/widgets/my_screen_media.h"

namespace velmora {

class MyResponsive : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context, QSize constraints, MyScreenMediaType type)>;

    explicit MyResponsive(Builder builder, QWidget* parent = nullptr);

    std::optional<MyScreenMediaType> currentType() const { return _type; }
    QWidget* content() const { return _content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildIfNeeded();

    Builder _builder;
    std::optional<MyScreenMediaType> _type;
    QWidget* _content = nullptr;
    QPointer<QWidget> _watchedWindow;
};

}  // namespace velmora
