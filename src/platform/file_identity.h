#pragma once

#include <sys/types.h>

#include <string>

namespace orvalia {

// Which file a path names, to tell whether two paths are the same file: by device and inode
// when it exists, else by the path it would be created at, with symbolic links followed.
struct FileIdentity {
    std::string path;  // absolute, links followed as far as they lead
    bool exists = false;
    bool device = false;  // a character device: /dev/null, a terminal; written, never replaced
    dev_t dev = 0;
    ino_t ino = 0;

    // A character device is never the same file as another path: writing it twice loses
    // nothing.
    bool SameAs(const FileIdentity& other) const;
};

FileIdentity IdentifyFile(const std::string& path);

// The file that writing `path` replaces: `path` with the symbolic links of its last part
// followed, a dangling one too (the program is then written where the link points, and the
// link stays). Relative links count from the folder of the link.
std::string WriteTarget(const std::string& path);

}  // namespace orvalia
