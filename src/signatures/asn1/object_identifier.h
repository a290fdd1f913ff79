// An ASN.1 OBJECT IDENTIFIER, kept as its dotted text ("1.2.840.113549.1.7.2"). Its readable name
// (`name()`) comes from the object-name tables in asn1_common.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

class ObjectIdentifier {
public:
    ObjectIdentifier() = default;
    explicit ObjectIdentifier(QString dotted) : _dotted(std::move(dotted)) {}

    // Decodes the content octets of an OBJECT IDENTIFIER; throws PkcsException when malformed.
    static ObjectIdentifier fromContent(const QByteArray& content);
    // The content octets of this identifier; throws PkcsException when the dotted text is not valid.
    QByteArray encodeContent() const;

    const QString& dotted() const { return _dotted; }
    bool isEmpty() const { return _dotted.isEmpty(); }
    // Readable name: the known name of the identifier, else its dotted text, else "(unknown)".
    QString name() const;

    bool operator==(const ObjectIdentifier& other) const { return _dotted == other._dotted; }
    bool operator!=(const ObjectIdentifier& other) const { return _dotted != other._dotted; }
    bool operator==(const char* dotted) const { return _dotted == QLatin1String(dotted); }

private:
    QString _dotted;
};

}  // namespace velmora
