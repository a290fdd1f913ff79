// How the process document services make the view of one field over a page of a viewer without
// linking the screens: the screens install a factory, tests a fake.
#pragma once

#include <QMargins>
#include <memory>

class QWidget;

namespace velmora::process {

class FieldBean;

class FieldViewFactory {
public:
    virtual ~FieldViewFactory() = default;
    // A new view drawing `field`, a child of `parent`. The view keeps the field alive while it lives:
    // the field service may rebuild its lists while the view is still shown.
    virtual QWidget* createFieldView(std::shared_ptr<FieldBean> field, QWidget* parent) = 0;
    // How far the views reach beyond the field's rectangle on each side, in pixels (handles drawn
    // outside the box); the viewer places each view on the rectangle grown by this.
    virtual QMargins outset() const { return {}; }

    // nullptr while none is installed.
    static void install(FieldViewFactory* factory) { slot() = factory; }
    static FieldViewFactory* installed() { return slot(); }

private:
    static FieldViewFactory*& slot() {
        static FieldViewFactory* factory = nullptr;
        return factory;
    }
};

}  // namespace velmora::process
