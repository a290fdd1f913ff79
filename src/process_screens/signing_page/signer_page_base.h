// A process page with a signing controller of its own: the controller is made when the page first has
// room to show (an extra-small window shows an empty page and makes none) and closed with the page; on
// each of its states, and on each show and resize, the page lays itself out again. The signing page and
// the designer page differ only in their content and in how they lay it out.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

namespace velmora {
class BlocProviderBase;
}

namespace velmora::process {

class SignerBloc;

class SignerPageBase : public QWidget {
    Q_OBJECT
public:
    // Closes the page's controller when it was made.
    ~SignerPageBase() override;

    // The page's controller, null until the page first had room to show.
    std::shared_ptr<SignerBloc> bloc() const;

protected:
    // The page's name and the brand's page background.
    SignerPageBase(const QString& name, QWidget* parent);
    // Puts `content` under the page's controller provider, filling the page; once, from the constructor.
    void provide(QWidget* content);
    // Lays the page out for the controller's newest state.
    virtual void applyState() = 0;

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Makes the controller on the first call with room and follows its states.
    void refreshLayout();

    BlocProviderBase* _provider = nullptr;
    QWidget* _content = nullptr;
    bool _applying = false;
};

}  // namespace velmora::process
