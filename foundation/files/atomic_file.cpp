/*
 * Replaces files by writing a temporary sibling and renaming it over the target, and reads whole
 * files. A writer goes through Open, any number of Write calls and Commit; the open descriptor
 * marks a temporary file that is still owned, and Abandon removes it after a failure or on
 * destruction. Test hooks shared through one static object can make an access fail. Failures come
 * back as false with errno set.
 */
#include "foundation/files/atomic_file.h"
#include "foundation/files/atomic_file_testing.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

AtomicFileHooks& GetAtomicFileHooks() {
    static AtomicFileHooks hooks;
    return hooks;
}

namespace {

// Returns false so callers can return it directly, and sets errno last because building the
// message may change it.
bool Fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    errno = err;
    return false;
}

// Follows symbolic links so that the link's target is written and the link stays a link.
std::string ResolveLinks(const std::string& fileName) {
    std::string name = fileName;
    // The limit ends a cycle of links. A path that is not a link, or does not exist, makes
    // readlink fail and is the result.
    for (int depth = 0; depth < 40; ++depth) {
        char buf[PATH_MAX];
        ssize_t n = readlink(name.c_str(), buf, sizeof buf - 1);
        if (n < 0) break;
        std::string target(buf, size_t(n));
        if (!target.empty() && target[0] != '/') {
            auto slash = name.rfind('/');
            // A relative target counts from the link's folder: /a/b pointing to c gives /a/c.
            target = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + target;
        }
        name = target;
    }
    return name;
}

std::string FolderOf(const std::string& fileName) {
    auto slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

}  // namespace

bool WriteFileAtomic(const std::string& fileName, std::string_view bytes, std::string* error) {
    TAtomicFileWriter writer;
    return writer.Open(fileName, error) && writer.Write(bytes, error) && writer.Commit(error);
}

TAtomicFileWriter::~TAtomicFileWriter() { Abandon(); }

void TAtomicFileWriter::Abandon() {
    if (FFd < 0) return;
    ::close(FFd);
    ::unlink(FTemp.c_str());
    FFd = -1;
}

bool TAtomicFileWriter::Open(const std::string& fileName, std::string* error) {
    Abandon();
    FWritten = 0;
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    FTarget = ResolveLinks(fileName);
    const std::string& target = FTarget;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        // A rename needs only the folder's permission; a file the user may not write must still be refused.
        if (hooks.CanOpenForWrite && !hooks.CanOpenForWrite(target)) return Fail(error, target, EACCES);
        // Opened without O_TRUNC, so the old contents stay; O_NONBLOCK keeps a pipe without a
        // reader from stalling the probe.
        int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) return Fail(error, target, errno);
        ::close(probe);
    } else if (hooks.CanOpenForWrite && !hooks.CanOpenForWrite(target)) {
        return Fail(error, target, EACCES);
    }

    std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    // "." + base + ".XXXXXX" must still be a legal name when the target's name is near the limit.
    if (base.size() > NAME_MAX - 8) base.resize(NAME_MAX - 8);
    // The temporary file sits beside the target because rename cannot cross file systems. With
    // NAME_MAX 255 the base is cut to 247 bytes, and the 8 added ones fill the limit.
    FTemp = FolderOf(target) + "/." + base + ".XXXXXX";
    int fd = ::mkostemp(FTemp.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, target, errno);
    FFd = fd;

    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not permitted for ordinary users: keep ours */ }
        // The mode is set after the owner, since changing the owner can clear the set-user and
        // set-group bits.
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            int err = errno;
            Abandon();
            return Fail(error, target, err);
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        // mkostemp creates the file as 0600; a new target gets what a plain create would give,
        // 0644 under a umask of 022.
        if (::fchmod(fd, 0666 & ~mask) != 0) {
            int err = errno;
            Abandon();
            return Fail(error, target, err);
        }
    }
    return true;
}

bool TAtomicFileWriter::Write(std::string_view bytes, std::string* error) {
    if (FFd < 0) return Fail(error, FTarget, EBADF);
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    size_t done = 0;
    while (done < bytes.size()) {
        // Asked before every piece of at most 1 MiB, with the count of bytes already written since
        // Open.
        if (hooks.WriteChunk && !hooks.WriteChunk(FTarget, size_t(FWritten))) {
            Abandon();
            return Fail(error, FTarget, ENOSPC);
        }
        ssize_t n = ::write(FFd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 1 << 20));
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            Abandon();
            return Fail(error, FTarget, err);
        }
        done += size_t(n);
        FWritten += uint64_t(n);
    }
    return true;
}

bool TAtomicFileWriter::Commit(std::string* error) {
    if (FFd < 0) return Fail(error, FTarget, EBADF);
    // Flushed before the rename, or a crash could leave the target's name on incomplete data.
    if (::fsync(FFd) != 0) {
        int err = errno;
        Abandon();
        return Fail(error, FTarget, err);
    }
    const int fd = FFd;
    // Given up before close, so that no later Abandon closes the number again; the failure paths
    // below therefore unlink the temporary file themselves.
    FFd = -1;
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(FTemp.c_str());
        return Fail(error, FTarget, err);
    }
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) {
        int err = errno;
        ::unlink(FTemp.c_str());
        return Fail(error, FTarget, err);
    }
    // Make the rename itself durable.
    int dfd = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened, so trouble with the folder does not turn the result into a
    // failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool ReadFileBytes(const std::string& fileName, std::string& bytes) {
    bytes.clear();
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    if (hooks.CanRead && !hooks.CanRead(fileName)) {
        errno = EACCES;
        return false;
    }
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    // Only a hint: the loop reads until the end whatever size was reported.
    if (st.st_size > 0) bytes.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            bytes.clear();
            errno = err;
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

}  // namespace orvik
