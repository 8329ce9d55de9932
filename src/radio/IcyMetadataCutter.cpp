/*
 * Splits an ICY answer body into audio and metadata as it arrives, in pieces of any size. take()
 * is a state machine over Part: Audio passes up to m_untilMetadata bytes on, Length reads the one
 * byte that sizes the next block, and Metadata gathers that many bytes into m_metadata. The state
 * lives in the members, so a block may span several calls. When a block is complete, streamTitleIn
 * reads its title.
 */
#include "radio/IcyMetadataCutter.h"

#include "net/CharsetDecoder.h"

#include <QUtf8StringView>

void IcyMetadataCutter::take(QByteArrayView bytes, const std::function<void(QByteArrayView)>& audio,
                             const std::function<void(const QString&)>& title) {
    // With metaint 0 everything is audio, and an empty piece makes no call.
    if (m_metaint == 0) {
        if (!bytes.isEmpty())
            audio(bytes);
        return;
    }
    while (!bytes.isEmpty()) {
        switch (m_part) {
        case Part::Audio: {
            // Example: with metaint 8000, 5000 bytes left before metadata and a 3000-byte piece,
            // all 3000 bytes are audio and 2000 remain.
            const qsizetype sound = qMin<qint64>(m_untilMetadata, bytes.size());
            audio(bytes.first(sound));
            bytes = bytes.sliced(sound);
            m_untilMetadata -= sound;
            if (m_untilMetadata == 0)
                m_part = Part::Length;
            break;
        }
        case Part::Length:
            // The byte counts 16-byte units, so 2 means a 32-byte block. 0 means no block, and
            // audio resumes at once; either way the audio count restarts at metaint.
            m_metadataLeft = static_cast<unsigned char>(bytes[0]) * 16;
            bytes = bytes.sliced(1);
            m_metadata.clear();
            m_part = m_metadataLeft > 0 ? Part::Metadata : Part::Audio;
            m_untilMetadata = m_metaint;
            break;
        case Part::Metadata: {
            const qsizetype taken = qMin<qint64>(m_metadataLeft, bytes.size());
            m_metadata += bytes.first(taken);
            bytes = bytes.sliced(taken);
            m_metadataLeft -= taken;
            if (m_metadataLeft == 0) {
                m_part = Part::Audio;
                // `title` is called only when the block names a title, so a block without
                // StreamTitle reports nothing.
                if (const std::optional<QString> said = streamTitleIn(m_metadata))
                    title(*said);
            }
            break;
        }
        }
    }
}

std::optional<QString> IcyMetadataCutter::streamTitleIn(const QByteArray& block) {
    static constexpr QByteArrayView key = "StreamTitle='";
    const qsizetype start = block.indexOf(key);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + key.size();
    // The title ends at "';", or at a NUL when there is none, or at the block's end. So
    // "StreamTitle='A - B';StreamUrl='';" gives "A - B".
    qsizetype end = block.indexOf("';", from);
    if (end < 0)
        end = block.indexOf('\0', from);
    const QByteArray raw = block.mid(from, end < 0 ? -1 : end - from);
    const QString text = QUtf8StringView(raw).isValidUtf8()
                             ? QString::fromUtf8(raw)
                             : CharsetDecoder::decode(raw, "text/plain; charset=windows-1251");
    QString title;
    // Control characters and DEL are dropped before trimming. The result may be an empty string,
    // which still counts as a title.
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            title += c;
    return title.trimmed();
}
