// The settings document's image of a preset, decoded on the pool or at once.
#include "core/appearance/pending_image.h"

#include <utility>

#include "core/utils/off_thread.h"

namespace velmora {

PendingImage::Decoded PendingImage::decoded(Decoder decoder, const QString& key, const QString& base64) {
    Decoded outcome;
    outcome.key = key;
    try {
        outcome.image = decoder(key, base64);
    } catch (const std::exception&) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

void PendingImage::hold(QString key, QString base64) {
    _held = Held{std::move(key), std::move(base64)};
    ++_generation;
}

QCoro::Task<std::optional<PendingImage::Decoded>> PendingImage::decodeOnPool() {
    if (!_held) co_return std::nullopt;
    const quint64 generation = _generation;
    auto decoding =
        offThread([decoder = _decoder, held = *_held] { return decoded(decoder, held.key, held.base64); });
    Decoded outcome = co_await std::move(decoding);
    // Settled or replaced meanwhile: what took the text's place stands.
    if (!_held || _generation != generation) co_return std::nullopt;
    _held.reset();
    co_return outcome;
}

std::optional<PendingImage::Decoded> PendingImage::settle() {
    if (!_held) return std::nullopt;
    const Held held = *std::exchange(_held, std::nullopt);
    ++_generation;
    return decoded(_decoder, held.key, held.base64);
}

}  // namespace velmora
