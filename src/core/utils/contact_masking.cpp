// Utils's masks of contact data, in a file of their own: the clients' masking helper uses them, and the
// simulator, which masks the bodies it logs with that helper, builds them without the rest of Utils.
#include "core/utils/utils.h"

namespace velmora {

QString Utils::obfuscateEmail(const QString& email) {
    const int at = email.indexOf(QLatin1Char('@'));
    const int n = at < 0 ? email.size() : at;
    if (n < 2) return QString(n, QLatin1Char('*')) + email.mid(n);
    return email.left(2) + QString(n - 2, QLatin1Char('*')) + email.mid(n);
}

QString Utils::obfuscatePhone(const QString& phone) {
    // Seven characters would show them all: they are hidden like shorter numbers.
    if (phone.size() <= 7) return QStringLiteral("******");
    return phone.left(5) + QStringLiteral("*****") + phone.right(2);
}

}  // namespace velmora
