// A preset's image as the settings document carries it (Base64 text, up to a megabyte of image) between
// the binding that takes it and its decoding on a thread of the pool, where it is also reduced to what a
// stamp shows (StampImage): a photo takes hundreds of milliseconds, never the window's. A reader that
// needs the image before (a composition, a save) decodes it on the pool too; a copy of the preset carries
// the text still waiting. The two presets' twins share it, each with its own decoder.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace velmora {

class PendingImage {
public:
    // Turns the image's key and Base64 text into the image's bytes, or raises. Runs on any thread.
    using Decoder = QByteArray (*)(const QString& key, const QString& base64);

    // A decoding's outcome: the image of `key`, or what the decoder raised.
    struct Decoded {
        QString key;
        QByteArray image;
        std::exception_ptr failure;
        // The image; raises what the decoder raised.
        const QByteArray& take() const {
            if (failure) std::rethrow_exception(failure);
            return image;
        }
    };

    explicit PendingImage(Decoder decoder) : _decoder(decoder) {}

    // The text of `key` waits to be decoded; one that waited before is dropped (its decoding gives none).
    void hold(QString key, QString base64);
    bool pending() const { return _held.has_value(); }
    // The Base64 text that waits; "" when none waits.
    QString pendingText() const { return _held ? _held->base64 : QString(); }

    // Decodes the text held now on a thread of the pool, the caller going on meanwhile. None when it no
    // longer waits once decoded (settled, or replaced by a later hold): the preset holds what that gave.
    // The caller keeps this object alive until the task ends.
    QCoro::Task<std::optional<Decoded>> decodeOnPool();
    // Decodes the text that waits, now, on the caller's thread; none when none waits. For a reader that
    // cannot wait (the process interface's default preset, made from the brand's own small image).
    std::optional<Decoded> settle();

private:
    struct Held {
        QString key;
        QString base64;
    };
    static Decoded decoded(Decoder decoder, const QString& key, const QString& base64);

    Decoder _decoder;
    std::optional<Held> _held;
    // One more at each hold and settle: a decoding on the pool tells from it whether its text still waits.
    quint64 _generation = 0;
};

}  // namespace velmora
