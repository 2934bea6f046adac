/*
 * Opens a path read-only without waiting on a FIFO, records what fstat says of it, and reads
 * through that one descriptor, retrying when a signal interrupts a call. FileDescriptor owns the
 * descriptor and closes it when destroyed. openForReading fills an OpenedForReading that callers
 * check before handing its descriptor to readAtMost or readAt.
 */
#include "platform/runtime/regular_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace rtl {

void FileDescriptor::reset() noexcept {
    // A negative value means no descriptor is held, so resetting after release() or on a
    // default-constructed object closes nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

OpenedForReading openForReading(const QString& path) {
    OpenedForReading opened;
    const QByteArray local = QFile::encodeName(path);
    int fd = -1;
    // Retried only when a signal interrupts the open; any other failure goes into `error`, with no
    // descriptor held.
    do fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    opened.fd = FileDescriptor(fd);
    if (::fstat(fd, &opened.status) != 0) {
        opened.error = errno;
        return opened;
    }
    // Only a regular file is made blocking again; a FIFO or device keeps O_NONBLOCK.
    if (S_ISREG(opened.status.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) opened.error = errno;
    }
    return opened;
}

std::optional<QByteArray> readAtMost(int fd, qint64 most) {
    QByteArray data;
    char buf[65536];
    while (data.size() < most) {
        const auto want = static_cast<std::size_t>(std::min<qint64>(sizeof buf, most - data.size()));
        const ssize_t n = ::read(fd, buf, want);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        data.append(buf, n);
    }
    return data;
}

std::ptrdiff_t readAt(int fd, std::uint64_t size, std::uint64_t offset, char* out, std::size_t wanted) {
    // Example: size 100, offset 90, wanted 50 reads at most 10 bytes; offset 100 returns 0 without
    // calling pread.
    if (offset >= size) return 0;
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - offset));
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(fd, out + got, wanted - got, static_cast<off_t>(offset + got));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
}

}  // namespace rtl
