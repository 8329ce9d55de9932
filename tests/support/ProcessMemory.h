#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <malloc.h>

// The test process's memory as the kernel tells it in /proc/self/status, in KiB; -1 where it
// does not say.
struct ProcessMemory {
    qint64 resident = -1;  // VmRSS
    qint64 peak = -1;      // VmHWM: the most ever resident, since the start or resetPeak()
    qint64 anonymous = -1; // RssAnon
    qint64 files = -1;     // RssFile
    qint64 shared = -1;    // RssShmem
    // What the C allocator has handed out and not had back: the process's live heap, without
    // what its arenas keep of freed memory (more arenas, and more kept, with more cores).
    qint64 heapInUse = -1;

    static ProcessMemory now() {
        ProcessMemory memory;
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return memory;
        const struct mallinfo2 heap = ::mallinfo2();
        memory.heapInUse = static_cast<qint64>((heap.uordblks + heap.hblkhd) / 1024);
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            const QByteArray& name = fields.first();
            const qint64 kib = fields.at(1).toLongLong();
            if (name == "VmRSS:")
                memory.resident = kib;
            else if (name == "VmHWM:")
                memory.peak = kib;
            else if (name == "RssAnon:")
                memory.anonymous = kib;
            else if (name == "RssFile:")
                memory.files = kib;
            else if (name == "RssShmem:")
                memory.shared = kib;
        }
        return memory;
    }

    // Starts the peak over from what is resident now; false where the kernel does not allow it.
    static bool resetPeak() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }
};
