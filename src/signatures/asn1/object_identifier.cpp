// OBJECT IDENTIFIER content octets to and from dotted text.
#include "signatures/asn1/object_identifier.h"

#include <QHash>
#include <QStringList>
#include <limits>
#include <vector>

#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

PkcsException malformed(const QString& why) {
    return PkcsException(PkcsException::Kind::asn1, QStringLiteral("Malformed OBJECT IDENTIFIER: ") + why);
}

// Collects groups of seven bits from the low end, then writes them in reverse with the top bit set
// on all but the last: 840 gives 86 48. Ten groups hold 64 bits, and zero still writes one octet.
void appendBase128(QByteArray& out, quint64 value) {
    char buffer[10];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (n > 0) {
        --n;
        out.append(static_cast<char>(buffer[n] | (n > 0 ? 0x80 : 0)));
    }
}

}  // namespace

ObjectIdentifier ObjectIdentifier::fromContent(const QByteArray& content) {
    if (content.isEmpty()) throw malformed(QStringLiteral("empty"));
    if (content.size() > 4096) throw malformed(QStringLiteral("too long"));
    // Envelopes and certificates name the same few algorithms and attributes again and again: the texts
    // read on this thread are kept (up to a bound, then forgotten all at once).
    thread_local QHash<QByteArray, QString> known;
    // Texts are stored only after a full decode, so a hit needs no checking and malformed content
    // raises each time.
    if (const auto found = known.constFind(content); found != known.cend()) return ObjectIdentifier(*found);
    std::vector<quint64> arcs;
    quint64 value = 0;
    bool inArc = false;
    for (const char c : content) {
        const auto b = static_cast<quint8>(c);
        // Checked before the shift, which would otherwise push the top seven bits out of the 64
        // unnoticed.
        if (value > (std::numeric_limits<quint64>::max() >> 7))
            throw malformed(QStringLiteral("arc too large"));
        value = (value << 7) | (b & 0x7f);
        inArc = (b & 0x80) != 0;
        if (!inArc) {
            arcs.push_back(value);
            value = 0;
        }
    }
    // Past this check `arcs` has at least one entry, which `front()` below relies on.
    if (inArc) throw malformed(QStringLiteral("truncated arc"));
    QString text;
    const quint64 first = arcs.front();
    // The first number packs two arcs as 40 * first + second: 42 gives 1.2. Only root 2 may have a
    // second arc above 39, so 1079 gives 2.999.
    if (first < 40)
        text = QStringLiteral("0.") + QString::number(first);
    else if (first < 80)
        text = QStringLiteral("1.") + QString::number(first - 40);
    else
        text = QStringLiteral("2.") + QString::number(first - 80);
    for (size_t i = 1; i < arcs.size(); ++i) text += QLatin1Char('.') + QString::number(arcs[i]);
    if (known.size() >= 256) known.clear();
    known.insert(content, text);
    return ObjectIdentifier(text);
}

QByteArray ObjectIdentifier::encodeContent() const {
    const QStringList parts = _dotted.split(QLatin1Char('.'));
    if (parts.size() < 2) throw malformed(QStringLiteral("fewer than two arcs in \"") + _dotted + "\"");
    std::vector<quint64> arcs;
    for (const QString& part : parts) {
        bool ok = false;
        const quint64 v = part.toULongLong(&ok);
        // The first-character test refuses a leading sign or blank, which the number conversion
        // alone may accept.
        if (!ok || part.isEmpty() || !part.front().isDigit())
            throw malformed(QStringLiteral("\"") + _dotted + "\"");
        arcs.push_back(v);
    }
    // Under roots 0 and 1 the second arc must stay below 40, or 1.40 would encode as 80 and read
    // back as 2.0. The last bound keeps the packed sum from overflowing.
    if (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40) || arcs[1] > std::numeric_limits<quint64>::max() - 80)
        throw malformed(QStringLiteral("\"") + _dotted + "\"");
    QByteArray out;
    appendBase128(out, arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i) appendBase128(out, arcs[i]);
    return out;
}

}  // namespace velmora
