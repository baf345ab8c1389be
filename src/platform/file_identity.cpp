/*
 * Decides whether two paths lead to one file, even when it does not exist yet. IdentifyFile first
 * follows the links at the end of the path through WriteTarget, then records the absolute path
 * and, if stat succeeds, the device and inode. SameAs compares two such records.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace orvalia {

namespace {

// Links followed at most, as the kernel does before it gives up with ELOOP.
constexpr int kLinkDepth = 40;

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// realpath needs every part to exist, hence the second attempt with the folder alone; if that
// fails too, the path comes back unchanged.
std::string Absolute(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    // A file yet to be made: its folder's real path and its name.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (char* real = ::realpath(Folder(path).c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        // Without the check, a file in the root folder would become "//name".
        return (resolved == "/" ? "" : resolved) + "/" + name;
    }
    return path;
}

}  // namespace

std::string WriteTarget(const std::string& path) {
    std::string target = path;
    for (int depth = 0; depth < kLinkDepth; ++depth) {
        struct stat about;
        if (::lstat(target.c_str(), &about) != 0 || !S_ISLNK(about.st_mode)) break;
        // Some links, such as those in /proc, report size 0, so a fixed room stands in.
        std::string link(static_cast<std::size_t>(about.st_size > 0 ? about.st_size : 4096), '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length <= 0) break;
        link.resize(static_cast<std::size_t>(length));
        // A link "b.nc" found at "out/a.nc" leads to "out/b.nc".
        target = link[0] == '/' ? link : Folder(target) + "/" + link;
    }
    return target;
}

bool FileIdentity::SameAs(const FileIdentity& other) const {
    if (device || other.device) return false;
    // Inodes are unique only within a device, so both must match; hard links with different names
    // count as the same file.
    if (exists && other.exists) return dev == other.dev && ino == other.ino;
    return exists == other.exists && path == other.path;
}

FileIdentity IdentifyFile(const std::string& path) {
    FileIdentity identity;
    const std::string target = WriteTarget(path);
    identity.path = Absolute(target);
    struct stat about;
    if (::stat(target.c_str(), &about) == 0) {
        identity.exists = true;
        identity.device = S_ISCHR(about.st_mode);
        identity.dev = about.st_dev;
        identity.ino = about.st_ino;
    }
    return identity;
}

}  // namespace orvalia
