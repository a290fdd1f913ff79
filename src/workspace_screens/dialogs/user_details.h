// The user's profile dialog of the workspace: account, signing certificate, second-factor device, the
// signature and time-stamp quotas and the brand's text with its links. It is always in the workspace
// page's stack and draws itself (a veil over the window that takes all input, and the card on the right)
// only while the workspace state asks for it. It reads the signer at every drawing and keeps nothing.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QDateTime;

namespace velmora::standalone {

class SignerPerm;
namespace omni {
class SigningState;
}

class UserDetails : public QWidget {
    Q_OBJECT
public:
    explicit UserDetails(QWidget* parent = nullptr);

    // Draws the dialog (from the signer as it is now) or takes it away.
    void setShown(bool visible);
    // A state of the workspace controller: shown when its user-details marker asks for the dialog.
    void applyState(const omni::SigningState& state);

    QWidget* card() const { return _card; }

    // A quota row's value and whether it is drawn in red.
    struct Quota {
        QString text;
        bool red = false;
        bool operator==(const Quota&) const = default;
    };
    static Quota signatureQuota(SignerPerm perm);
    static Quota timestampQuota(SignerPerm perm);
    // A date-time as the profile shows it: "yyyy-MM-dd HH:mm:ss.zzz", with "Z" for a UTC time; "" for none.
    static QString dateTimeText(const QDateTime& time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void bodyUserDetails();
    QWidget* brandText(const QString& text);
    void place();

    QPointer<QWidget> _card;
    bool _brandText = false;
};

}  // namespace velmora::standalone
