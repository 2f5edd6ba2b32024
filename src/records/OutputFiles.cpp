/*
 * Decides whether a path the operator names for output may be written, and writes it atomically
 * when it may. ProtectedOutputError first refuses links, then resolves the path. When an
 * environment is installed, it compares the path to the data root by name (IsDataRootName) and by
 * device and inode (IsDataRootFile). WriteOutputFile raises that refusal before calling
 * WriteFileAtomically. WriteOutputBytes turns any std::exception into false with a message.
 */
#include "records/OutputFiles.h"

#include "foundation/Guard.h"
#include "records/Environ.h"
#include "records/Settings.h"

#include <sys/stat.h>

#include <vector>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// A file's identity as stat reports it. Two paths with equal device and inode are the same file,
// whatever their names.
struct TIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const TIdentity&) const = default;
};

// Returns false when stat fails, for example on a path that does not exist; id is then left as it
// was.
bool IdentityOf(const fs::path& p, TIdentity& id) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// A path that cannot be stat'ed never matches.
bool SameFile(const fs::path& p, const TIdentity& id) {
    TIdentity other;
    return IdentityOf(p, other) && other == id;
}

// Walks folder and everything below it. Unreadable subfolders are skipped; any other iteration
// error, including a missing folder, ends the walk with false instead of throwing.
bool AnyFileUnder(const fs::path& folder, const TIdentity& id) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(
             folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (SameFile(it->path(), id))
            return true;
    return false;
}

// The settings folders and data roots an output may not write into: the ones in use, and the
// ones of the data root given when no settings were read yet.
std::vector<fs::path> SettingsFolders() {
    // ConfigFolder is always listed. The folder of the default environment file is added only when
    // a default root is set.
    const TEnviron& env = Environ();
    std::vector<fs::path> folders{env.ConfigFolder()};
    if (!env.DefaultRoot().empty())
        folders.push_back(env.DefaultEnvironFileName().parent_path());
    return folders;
}

std::vector<fs::path> DataRoots() {
    // Either entry may be empty or both may be the same folder; callers skip empty ones.
    return {Environ().DataRootPath(), Environ().DefaultRoot()};
}

// Whether id is the identity of a file of the data root's cruises or settings, under whatever
// name: a hard link has no path that gives it away.
bool IsDataRootFile(const TIdentity& id) {
    // Settings folders are searched at every depth, since any file there counts.
    for (const fs::path& settings : SettingsFolders())
        if (!settings.empty() && AnyFileUnder(settings, id))
            return true;
    for (const fs::path& root : DataRoots()) {
        std::error_code ec;
        // A folder under the root counts as a cruise only when it holds a file named after itself
        // plus .cru. For example, root/c/c.cru makes c a cruise.
        for (fs::directory_iterator it(root, ec), end; !root.empty() && !ec && it != end;
             it.increment(ec)) {
            const fs::path folder = it->path();
            const std::string cruise = folder.filename().string();
            std::error_code ignored;
            if (!fs::exists(folder / (cruise + ".cru"), ignored))
                continue;
            // In the cruise folder itself, only files whose names start with cruise.cru are
            // compared, such as c.cru or c.cru.old. Other files beside them are not protected.
            for (fs::directory_iterator f(folder, ignored), fend; !ignored && f != fend;
                 f.increment(ignored))
                if (f->path().filename().string().starts_with(cruise + ".cru") &&
                    SameFile(f->path(), id))
                    return true;
            // The bin and raw folders are protected whole, at any depth.
            if (AnyFileUnder(folder / "bin", id) || AnyFileUnder(folder / "raw", id))
                return true;
        }
    }
    return false;
}

// Makes the path absolute and canonical as far as it exists; the part that does not exist yet is
// kept as written. Returns empty when weakly_canonical reports an error, and ProtectedOutputError
// treats that as unresolvable.
fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::path() : r;
}

// True only for a path strictly below folder. For example, /d/c/x in /d gives c/x, which is
// within. /d itself gives "." and /e/x gives ../e/x, which are not.
bool Within(const fs::path& file, const fs::path& folder) {
    if (file.empty() || folder.empty())
        return false;
    const fs::path rel = file.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// By name, for an output that does not exist yet: a new file in a cruise's own folders.
bool IsDataRootName(const fs::path& out) {
    for (const fs::path& settings : SettingsFolders())
        if (!settings.empty()) {
            const fs::path s = Resolved(settings);
            // The settings folder itself, or any name under it, is refused.
            if (out == s || Within(out, s))
                return true;
        }
    for (const fs::path& given : DataRoots()) {
        // Roots are resolved the same way as out, so the two compare like for like.
        const fs::path root = Resolved(given);
        if (given.empty() || !Within(out, root))
            continue;
        // The first part of rel is the candidate cruise. A name equal to the cruise folder itself
        // has no second part and is skipped. For example, root/c/bin/new.bin gives cruise c and
        // second part bin below the cruise folder, so it is refused; root/c/notes.txt passes.
        const fs::path rel = out.lexically_relative(root);
        auto part = rel.begin();
        const std::string cruise = part->string();
        std::error_code ec;
        if (!fs::exists(root / cruise / (cruise + ".cru"), ec) || ++part == rel.end())
            continue;
        const std::string second = part->string();
        const bool inCruiseFolder = std::next(part) == rel.end();
        if ((inCruiseFolder && second.starts_with(cruise + ".cru")) ||
            (!inCruiseFolder && (second == "bin" || second == "raw")))
            return true;
    }
    return false;
}

} // namespace

std::string ProtectedOutputError(const fs::path& output) {
    std::error_code ec;
    // symlink_status does not follow the link, so the name as given is checked before resolution
    // could follow it.
    if (fs::is_symlink(fs::symlink_status(output, ec)))
        return output.string() + " is a link: an output is not written through a link";
    const fs::path out = Resolved(output);
    if (out.empty())
        return output.string() + " cannot be resolved";
    // A tool without settings has no data root to keep.
    TIdentity id;
    // The name check covers files not yet created. The identity check works only for an existing
    // file and catches hard links and other names of a protected file.
    if (EnvironInstalled() && (IsDataRootName(out) || (IdentityOf(out, id) && IsDataRootFile(id))))
        return output.string() + " is a cruise, cast, raw or settings file of the data root";
    return {};
}

void WriteOutputFile(const fs::path& output, const std::function<void(TStream&)>& write) {
    // The refusal is raised before WriteFileAtomically, so a refused output gets no temporary
    // file.
    if (const std::string refused = ProtectedOutputError(output); !refused.empty())
        Raise(refused);
    WriteFileAtomically(output, write);
}

bool WriteOutputBytes(const fs::path& output, std::string_view bytes, std::string& error) {
    // Any std::exception from the guard, the writer or the atomic write is caught here and
    // reported through error.
    try {
        WriteOutputFile(output, [&](TStream& out) {
            TRecordWriter(out, "write error - ")
                .PutBytes(bytes.data(), bytes.size(), output.filename().string());
        });
        return true;
    } catch (const std::exception& e) {
        error = "cannot write " + output.string() + ": " + e.what();
        return false;
    }
}

} // namespace marevo
