/*
 * Creates an unnamed temporary file in a folder, appends bytes to it, and gives them back either
 * as a read-only mapping or as a copy read into memory. The file's own size counter records how
 * many bytes have been written so far. Every write goes at that offset, and the mapping and
 * read-back cover exactly that many bytes. A folder whose file system keeps its files in memory
 * gives no file at all.
 */
#include "search/TextFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// When fstatfs fails, the folder is treated as in-memory, so create() closes the descriptor and
// returns nothing.
bool keepsFilesInMemory(int descriptor) {
    struct statfs system {};
    if (::fstatfs(descriptor, &system) != 0)
        return true; // unknown: as good as no file
    return system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC;
}

} // namespace

std::unique_ptr<TextFile> TextFile::create(const QString& folder) {
    if (folder.isEmpty())
        return nullptr;
    // O_TMPFILE creates a file with no name in `folder`, readable and writable only by this user
    // (0600). The call fails where the file system or folder does not support this.
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    if (keepsFilesInMemory(descriptor)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<TextFile>(new TextFile(descriptor));
}

TextFile::~TextFile() {
    ::close(m_descriptor);
}

bool TextFile::append(const char* data, qsizetype size) {
    while (size > 0) {
        // Each write goes at offset m_size, so a partial write resumes right after the bytes
        // already taken. A call that writes nothing counts as a refusal.
        const ssize_t written = ::pwrite(m_descriptor, data, std::size_t(size), m_size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        m_size += written;
    }
    return true;
}

std::optional<TextFile::Mapping> TextFile::map() const {
    // An empty file gives nothing here, because a mapping of length zero cannot be made.
    if (m_size <= 0)
        return std::nullopt;
    const auto length = std::size_t(m_size);
    void* const address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, m_descriptor, 0);
    if (address == MAP_FAILED)
        return std::nullopt;
    Mapping mapping;
    mapping.text = QByteArray::fromRawData(static_cast<const char*>(address), qsizetype(m_size));
    // The deleter captures the length, because munmap needs it and the QByteArray does not own the
    // bytes.
    mapping.keeper = std::shared_ptr<const void>(
        address, [length](const void* mapped) { ::munmap(const_cast<void*>(mapped), length); });
    return mapping;
}

std::optional<QByteArray> TextFile::readBack() const {
    // Reads exactly m_size bytes in a loop. If the file ends early (pread returns 0), nothing is
    // returned.
    QByteArray bytes(qsizetype(m_size), Qt::Uninitialized);
    for (qint64 at = 0; at < m_size;) {
        const ssize_t got = ::pread(m_descriptor, bytes.data() + at, std::size_t(m_size - at), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        at += got;
    }
    return bytes;
}
