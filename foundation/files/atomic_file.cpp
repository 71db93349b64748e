#include "foundation/files/atomic_file.h"

#include <cerrno>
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

bool Fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    errno = err;
    return false;
}

// Follows symbolic links so that the link's target is written and the link stays a link.
std::string ResolveLinks(const std::string& fileName) {
    std::string name = fileName;
    for (int depth = 0; depth < 40; ++depth) {
        char buf[PATH_MAX];
        ssize_t n = readlink(name.c_str(), buf, sizeof buf - 1);
        if (n < 0) break;
        std::string target(buf, size_t(n));
        if (!target.empty() && target[0] != '/') {
            auto slash = name.rfind('/');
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
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    const std::string target = ResolveLinks(fileName);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        // A rename needs only the folder's permission; a file the user may not write must still be refused.
        if (hooks.CanOpenForWrite && !hooks.CanOpenForWrite(target)) return Fail(error, target, EACCES);
        int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) return Fail(error, target, errno);
        ::close(probe);
    } else if (hooks.CanOpenForWrite && !hooks.CanOpenForWrite(target)) {
        return Fail(error, target, EACCES);
    }

    std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    // "." + base + ".XXXXXX" must still be a legal name when the target's name is near the limit.
    if (base.size() > NAME_MAX - 8) base.resize(NAME_MAX - 8);
    std::string tmpl = FolderOf(target) + "/." + base + ".XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, target, errno);

    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return Fail(error, target, err);
    };

    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not permitted for ordinary users: keep ours */ }
        if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon(errno);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) return abandon(errno);
    }

    size_t done = 0;
    while (done < bytes.size()) {
        if (hooks.WriteChunk && !hooks.WriteChunk(target, done)) return abandon(ENOSPC);
        ssize_t n = ::write(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 1 << 20));
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return Fail(error, target, err);
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return Fail(error, target, err);
    }
    // Make the rename itself durable.
    int dfd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
