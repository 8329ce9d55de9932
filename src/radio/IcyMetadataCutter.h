#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

// A station's answer body as old stations send it when asked for "Icy-MetaData: 1": after every
// `metaint` bytes of audio, a metadata block (a length byte, then 16 bytes per unit). Cuts the
// blocks out and reads what they say is on air; a metaint of 0 means all of it is audio.
class IcyMetadataCutter {
public:
    explicit IcyMetadataCutter(qint64 metaint) : m_metaint(metaint), m_untilMetadata(metaint) {}

    // The next bytes of the body, in any pieces: audio is handed to `audio`, and the title of
    // each whole block that names one (StreamTitle) to `title`.
    void take(QByteArrayView bytes, const std::function<void(QByteArrayView audio)>& audio,
              const std::function<void(const QString& title)>& title);

    // What a metadata block says is on air: StreamTitle='…'; as UTF-8 when it is valid UTF-8,
    // else windows-1251, without control characters. Nothing when the block names no title.
    [[nodiscard]] static std::optional<QString> streamTitleIn(const QByteArray& block);

private:
    enum class Part { Audio, Length, Metadata };

    qint64 m_metaint;
    qint64 m_untilMetadata;
    qint64 m_metadataLeft = 0;
    Part m_part = Part::Audio;
    QByteArray m_metadata;
};
