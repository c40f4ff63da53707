#include "platform/profile_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void AppendLower(std::string* to, std::string_view s) {
    for (char c : s) to->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
}

// "[name]" with optional blanks around; returns the name or nothing.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

// "key=value"; comment lines (";") are no keys.
bool KeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
}

// What identifies one state of a file's text: a rewrite in place changes the
// size or the modification time, a replacement the inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// The kernel stamps file times from a clock that moves in ticks, so a file
// rewritten in the tick in which it was read can keep its size and time. A
// parse is trusted for later lookups only when the file's time lies before
// the tick in which its text was taken; any later change then shows in the
// time. An untrusted parse is read again at the next lookup.
int64_t CoarseNowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

struct ParsedFile {
    std::vector<std::string> lines;
    bool crlf = false;
    // The value the reader finds for each key (the first one in file order),
    // under ValueKey(section, key).
    std::unordered_map<std::string, std::string> values;
};

// Section and key in lower case, joined by a line break, which neither a
// section nor a key read from a line can hold.
std::string ValueKey(std::string_view section, std::string_view key) {
    std::string k;
    k.reserve(section.size() + key.size() + 1);
    AppendLower(&k, section);
    k.push_back('\n');
    AppendLower(&k, key);
    return k;
}

void IndexValues(ParsedFile* f) {
    f->values.clear();
    std::string prefix;
    bool inSection = false;
    for (const std::string& line : f->lines) {
        std::string_view name, k, v;
        if (SectionName(line, &name)) {
            prefix.clear();
            AppendLower(&prefix, name);
            prefix.push_back('\n');
            inSection = true;
            continue;
        }
        if (!inSection || !KeyLine(line, &k, &v)) continue;
        std::string valueKey = prefix;
        AppendLower(&valueKey, k);
        f->values.try_emplace(std::move(valueKey), v);
    }
}

void SplitLines(std::string_view text, ParsedFile* f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            f->crlf = true;
        }
        f->lines.emplace_back(line);
        pos = end + 1;
    }
}

std::string JoinLines(const ParsedFile& f) {
    std::string text;
    const char* eol = f.crlf ? "\r\n" : "\n";
    for (const std::string& line : f.lines) text.append(line).append(eol);
    return text;
}

bool ReadAll(int fd, std::string* text) {
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text->append(chunk, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

struct CachedFile {
    std::string path;
    FileStamp stamp;
    bool trusted = false;
    uint64_t lastUse = 0;
    ParsedFile parsed;
};

// The settings file and a game's defaults file are read in turn; a few more
// entries leave room for the files a game's scripts read.
constexpr size_t kCachedFiles = 4;

struct ProfileCache {
    std::vector<std::unique_ptr<CachedFile>> files;
    uint64_t uses = 0;
    long parses = 0;
};

ProfileCache g_profiles;

CachedFile* FindCached(const std::string& path) {
    for (auto& f : g_profiles.files)
        if (f->path == path) return f.get();
    return nullptr;
}

void DropCached(const std::string& path) {
    std::erase_if(g_profiles.files, [&](const auto& f) { return f->path == path; });
}

CachedFile* StoreCached(const std::string& path, const FileStamp& stamp, bool trusted, ParsedFile&& parsed) {
    CachedFile* c = FindCached(path);
    if (!c) {
        if (g_profiles.files.size() >= kCachedFiles) {
            auto oldest = g_profiles.files.begin();
            for (auto it = g_profiles.files.begin(); it != g_profiles.files.end(); ++it)
                if ((*it)->lastUse < (*oldest)->lastUse) oldest = it;
            g_profiles.files.erase(oldest);
        }
        c = g_profiles.files.emplace_back(std::make_unique<CachedFile>()).get();
        c->path = path;
    }
    c->stamp = stamp;
    c->trusted = trusted;
    c->lastUse = ++g_profiles.uses;
    c->parsed = std::move(parsed);
    return c;
}

// Reads and parses the open file.
bool ParseOpenFile(int fd, ParsedFile* f, FileStamp* stamp, bool* trusted) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    int64_t takenAt = CoarseNowNs();
    std::string text;
    if (!ReadAll(fd, &text)) return false;
    ++g_profiles.parses;
    SplitLines(text, f);
    IndexValues(f);
    *stamp = StampOf(st);
    *trusted = stamp->modifiedNs < takenAt && text.size() == static_cast<size_t>(st.st_size);
    return true;
}

// The parsed text of the file at path, read again only when the file changed;
// nullptr when it is missing or cannot be read.
const ParsedFile* CurrentText(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        DropCached(path);
        return nullptr;
    }
    CachedFile* c = FindCached(path);
    if (c && c->trusted && c->stamp == StampOf(st)) {
        c->lastUse = ++g_profiles.uses;
        return &c->parsed;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ParsedFile parsed;
    FileStamp stamp;
    bool trusted = false;
    bool ok = fd >= 0 && ParseOpenFile(fd, &parsed, &stamp, &trusted);
    if (fd >= 0) ::close(fd);
    if (!ok) {
        DropCached(path);
        return nullptr;
    }
    return &StoreCached(path, stamp, trusted, std::move(parsed))->parsed;
}

// Sets key in the lines as the platform's writer did: the key's line in the
// first section of that name is replaced, else the key is added after the
// section's last non-blank line, else the section is added at the end.
void ApplyEntry(std::vector<std::string>* lines, std::string_view section, std::string_view key,
                std::string_view value) {
    std::string entry = std::string(key) + "=" + std::string(value);
    int sectionAt = -1, lastInSection = -1;
    for (size_t i = 0; i < lines->size(); ++i) {
        std::string_view name, k, v;
        const std::string& line = (*lines)[i];
        if (SectionName(line, &name)) {
            if (sectionAt >= 0) break;  // past our section
            if (SameText(name, section)) sectionAt = lastInSection = static_cast<int>(i);
            continue;
        }
        if (sectionAt < 0) continue;
        if (KeyLine(line, &k, &v)) {
            if (SameText(k, key)) {
                (*lines)[i] = entry;
                return;
            }
            lastInSection = static_cast<int>(i);
        } else if (!Trim(line).empty()) {
            lastInSection = static_cast<int>(i);
        }
    }
    if (sectionAt < 0) {
        if (!lines->empty() && !Trim(lines->back()).empty()) lines->emplace_back();
        lines->push_back("[" + std::string(section) + "]");
        lines->push_back(std::move(entry));
    } else {
        lines->insert(lines->begin() + lastInSection + 1, std::move(entry));
    }
}

// Whether the line ApplyEntry writes is read back as exactly this key of this
// section, and as its first one: then the written value is what the reader
// finds and the index can be set in place instead of being rebuilt.
bool ReadsBackAsWritten(std::string_view section, std::string_view key, std::string_view value) {
    auto oneLine = [](std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; };
    return oneLine(section) && oneLine(key) && oneLine(value) && Trim(section) == section &&
           section.find(']') == std::string_view::npos && !key.empty() && Trim(key) == key &&
           key.find('=') == std::string_view::npos && key.front() != ';' && key.front() != '[';
}

// The file a write replaces: a symbolic link is followed to its target, so
// that the link stays and its target gets the new text.
std::string WriteTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char link[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) return path;
        std::string next(link, static_cast<size_t>(n));
        if (next.front() != '/') {
            size_t slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = std::move(next);
    }
    return path;  // a loop: opening it fails
}

// Opens the file for reading and writing under an exclusive lock, creating it
// empty when it is missing (created tells). A file that cannot be both read
// and written is not opened, so it is never replaced. Another writer may have
// replaced the file while this one waited; the lock only counts once it is
// held on the file the path still names.
int OpenLocked(const std::string& path, bool* created) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        *created = false;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            *created = fd >= 0;
        }
        if (fd < 0) return -1;
        int r;
        do r = ::flock(fd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        struct stat held, named;
        if (r == 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
        if (r != 0) return -1;
    }
    return -1;
}

void SyncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the text to a unique file beside target with the given mode, syncs
// it and renames it over target. stamp describes the new file.
bool ReplaceFile(const std::string& target, mode_t mode, const std::string& text, FileStamp* stamp) {
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The new file is stamped just before the current clock tick, so that
    // any later change, stamped in this tick or after it, shows in the time
    // and the text written here can be kept for lookups at once.
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    int64_t stampNs = CoarseNowNs() - 1;
    times[1].tv_sec = static_cast<time_t>(stampNs / 1000000000);
    times[1].tv_nsec = static_cast<long>(stampNs % 1000000000);
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::futimens(fd, times) == 0 &&
              ::fsync(fd) == 0 && ::rename(tmp.c_str(), target.c_str()) == 0;
    struct stat st;
    ok = ok && ::fstat(fd, &st) == 0;
    if (ok) *stamp = StampOf(st);
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}

}  // namespace

bool ProfileRead(const std::string& hostPath, std::string_view section, std::string_view key,
                 std::string* value) {
    const ParsedFile* f = CurrentText(hostPath);
    if (!f) return false;
    auto it = f->values.find(ValueKey(section, key));
    if (it == f->values.end()) return false;
    std::string_view v = it->second;
    // A value wholly in double quotes is given without them, as the
    // platform's reader did.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    value->assign(v);
    return true;
}

bool ProfileWrite(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value) {
    ProfileEntry entry{key, value};
    return ProfileWriteEntries(hostPath, section, std::span(&entry, 1));
}

bool ProfileWriteEntries(const std::string& hostPath, std::string_view section,
                         std::span<const ProfileEntry> entries) {
    std::string target = WriteTarget(hostPath);
    bool created = false;
    int lockFd = OpenLocked(target, &created);
    if (lockFd < 0) return false;

    // The text as it is now: the kept parse when the file is unchanged since,
    // else read under the lock.
    ParsedFile f;
    FileStamp stamp;
    bool trusted = false;
    struct stat held;
    bool ok = ::fstat(lockFd, &held) == 0;
    CachedFile* c = FindCached(hostPath);
    if (ok && c && c->trusted && c->stamp == StampOf(held))
        f = std::move(c->parsed);
    else
        ok = ok && ParseOpenFile(lockFd, &f, &stamp, &trusted);
    DropCached(hostPath);

    if (ok) {
        bool reindex = false;
        for (const ProfileEntry& e : entries) {
            ApplyEntry(&f.lines, section, e.key, e.value);
            if (ReadsBackAsWritten(section, e.key, e.value))
                f.values.insert_or_assign(ValueKey(section, e.key), std::string(Trim(e.value)));
            else
                reindex = true;
        }
        std::string text = JoinLines(f);
        if (reindex) {
            // A written line may have become several, or none: take the
            // text as the reader will.
            f = ParsedFile{};
            SplitLines(text, &f);
            IndexValues(&f);
        }
        ok = ReplaceFile(target, held.st_mode & 07777, text, &stamp);
    }
    // The empty file made to hold the lock goes when nothing was written.
    if (!ok && created) ::unlink(target.c_str());
    ::close(lockFd);
    if (ok) StoreCached(hostPath, stamp, true, std::move(f));
    return ok;
}

void ForgetProfileFiles() {
    g_profiles.files.clear();
}

long ProfileParseCount() {
    return g_profiles.parses;
}

}  // namespace platform
