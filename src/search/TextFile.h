#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// The texts of a long list, written to a file without a name in a folder on disk and read through
// a read-only mapping. On the heap, a list's texts stay in memory for as long as the list is shown;
// mapped, only the pages read are, and the system may drop them again and read them back from the
// file. Without a name, no other program comes upon the file (and cuts it short under the mapping),
// and it goes with its last mapping, also when the program ends abnormally.
class TextFile {
public:
    // A file in `folder`; nothing where the folder takes no files without a name, cannot be
    // written, or keeps its files in memory (tmpfs, ramfs), where a mapping would save nothing.
    [[nodiscard]] static std::unique_ptr<TextFile> create(const QString& folder);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Writes the bytes at the file's end; false when the system refused (a full disk). What was
    // written before stays readable.
    [[nodiscard]] bool append(const char* data, qsizetype size);
    [[nodiscard]] qint64 size() const { return m_size; }

    // Everything written, mapped read-only. `text` does not own its bytes: they stay readable for
    // as long as a copy of `keeper` lives. Nothing when the file is empty or cannot be mapped.
    struct Mapping {
        QByteArray text;
        std::shared_ptr<const void> keeper;
    };
    [[nodiscard]] std::optional<Mapping> map() const;
    // Everything written, read into memory; nothing when it cannot be read.
    [[nodiscard]] std::optional<QByteArray> readBack() const;

private:
    explicit TextFile(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
    qint64 m_size = 0;
};
