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

#include "platform/file_io.h"
#include "platform/file_replace.h"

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

// Hashing and comparing names without regard to letter case, so that a
// lookup finds a section or key by the text it is given, with no folded copy.
struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
        uint64_t h = 14695981039346656037ull;
        for (char c : s) {
            h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
            h *= 1099511628211ull;
        }
        return static_cast<size_t>(h);
    }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

template <typename Value>
using FoldedMap = std::unordered_map<std::string, Value, FoldedHash, FoldedEqual>;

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

// One line of the text: [start, end) is its text without the line break,
// next the start of the line after it.
struct Line {
    size_t start;
    size_t end;
    size_t next;
};

// A section's header lines (a name may head several sections) and, built at
// its first lookup, the line of each key the reader finds first.
struct Section {
    std::vector<size_t> headers;
    bool keysKnown = false;
    FoldedMap<size_t> keyLines;
};

struct ParsedFile {
    std::string text;
    bool crlf = false;
    std::vector<Line> lines;
    FoldedMap<Section> sections;

    std::string_view LineText(size_t i) const {
        return std::string_view(text).substr(lines[i].start, lines[i].end - lines[i].start);
    }
};

// Splits the text into lines and finds the section headers; keys are found
// only where they are looked up.
void ParseText(std::string text, ParsedFile* f) {
    *f = ParsedFile{};
    f->text = std::move(text);
    const std::string& t = f->text;
    size_t pos = 0;
    while (pos < t.size()) {
        size_t nl = t.find('\n', pos);
        size_t end = nl == std::string::npos ? t.size() : nl;
        size_t next = nl == std::string::npos ? t.size() : nl + 1;
        if (end > pos && t[end - 1] == '\r') {
            --end;
            f->crlf = true;
        }
        f->lines.push_back({pos, end, next});
        std::string_view name;
        if (SectionName(f->LineText(f->lines.size() - 1), &name))
            f->sections.try_emplace(std::string(name)).first->second.headers.push_back(f->lines.size() - 1);
        pos = next;
    }
}

// The section's keys, from each of its headers to the next header.
void KnowKeys(const ParsedFile& f, Section* s) {
    if (s->keysKnown) return;
    s->keysKnown = true;
    for (size_t header : s->headers) {
        for (size_t i = header + 1; i < f.lines.size(); ++i) {
            std::string_view line = f.LineText(i), name, k, v;
            if (SectionName(line, &name)) break;
            if (KeyLine(line, &k, &v)) s->keyLines.try_emplace(std::string(k), i);
        }
    }
}

bool LookUp(ParsedFile* f, std::string_view section, std::string_view key, std::string_view* value) {
    auto it = f->sections.find(section);
    if (it == f->sections.end()) return false;
    KnowKeys(*f, &it->second);
    auto line = it->second.keyLines.find(key);
    if (line == it->second.keyLines.end()) return false;
    std::string_view k;
    KeyLine(f->LineText(line->second), &k, value);
    return true;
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
    // Shared with the snapshots taken of it: a later change of the file
    // gives a new parse and leaves theirs as it was.
    std::shared_ptr<ParsedFile> parsed;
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
    c->parsed = std::make_shared<ParsedFile>(std::move(parsed));
    return c;
}

// Reads and parses the open file.
bool ParseOpenFile(int fd, ParsedFile* f, FileStamp* stamp, bool* trusted) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    int64_t takenAt = CoarseNowNs();
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    if (!ReadAll(fd, &text)) return false;
    ++g_profiles.parses;
    *stamp = StampOf(st);
    *trusted = stamp->modifiedNs < takenAt && text.size() == static_cast<size_t>(st.st_size);
    ParseText(std::move(text), f);
    return true;
}

// The parsed text of the file at path, read again only when the file changed;
// nullptr when it is missing or cannot be read.
std::shared_ptr<ParsedFile> CurrentText(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        DropCached(path);
        return nullptr;
    }
    CachedFile* c = FindCached(path);
    if (c && c->trusted && c->stamp == StampOf(st)) {
        c->lastUse = ++g_profiles.uses;
        return c->parsed;
    }
    // A FIFO or a device in the file's place is no text: taken as missing,
    // without waiting for a writer.
    int fd = FileOpen(path, FileOpenMode::kRead);
    ParsedFile parsed;
    FileStamp stamp;
    bool trusted = false;
    bool ok = fd >= 0 && ParseOpenFile(fd, &parsed, &stamp, &trusted);
    if (fd >= 0) ::close(fd);
    if (!ok) {
        DropCached(path);
        return nullptr;
    }
    return StoreCached(path, stamp, trusted, std::move(parsed))->parsed;
}

// The text with key set as the platform's writer did: the key's line in the
// first section of that name is replaced, else the key is added after the
// section's last non-blank line, else the section is added at the end. Every
// other byte stays as it was; new lines take the file's line break.
std::string WithEntry(const ParsedFile& f, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::string_view t = f.text;
    const std::string_view eol = f.crlf ? "\r\n" : "\n";
    std::string entry = std::string(key) + "=" + std::string(value);
    auto terminated = [&](const Line& l) { return l.next > l.end && t[l.next - 1] == '\n'; };
    std::string out;
    out.reserve(t.size() + entry.size() + section.size() + 8);

    auto it = f.sections.find(section);
    if (it == f.sections.end()) {
        out.append(t);
        if (!f.lines.empty()) {
            if (!terminated(f.lines.back())) out.append(eol);
            if (!Trim(f.LineText(f.lines.size() - 1)).empty()) out.append(eol);
        }
        out.append("[").append(section).append("]").append(eol).append(entry).append(eol);
        return out;
    }
    size_t header = it->second.headers.front();
    size_t lastInSection = header;
    for (size_t i = header + 1; i < f.lines.size(); ++i) {
        std::string_view line = f.LineText(i), name, k, v;
        if (SectionName(line, &name)) break;
        if (KeyLine(line, &k, &v)) {
            if (SameText(k, key)) {
                out.append(t.substr(0, f.lines[i].start)).append(entry).append(t.substr(f.lines[i].end));
                return out;
            }
            lastInSection = i;
        } else if (!Trim(line).empty()) {
            lastInSection = i;
        }
    }
    const Line& after = f.lines[lastInSection];
    out.append(t.substr(0, after.next));
    if (!terminated(after)) out.append(eol);
    out.append(entry).append(eol).append(t.substr(after.next));
    return out;
}

// Whether the entries of section can be written in one pass over the text:
// the section's name and each key stand alone on their lines as given (no
// blanks around them, no line break, no "=" in a key, no key that reads as
// a comment or a section header) and no value holds a line break. Then a
// written line is read back as the one key it was written as, and the text
// keeps its sections and keys, whatever else it holds.
bool OnePassEdit(std::string_view section, std::span<const ProfileEntry> entries) {
    auto standsAlone = [](std::string_view name) {
        return !name.empty() && Trim(name).size() == name.size() &&
               name.find_first_of("\r\n") == std::string_view::npos;
    };
    if (!standsAlone(section) || section.find(']') != std::string_view::npos) return false;
    for (const ProfileEntry& e : entries) {
        if (!standsAlone(e.key) || e.key.find('=') != std::string_view::npos || e.key.front() == ';' ||
            e.key.front() == '[' || e.value.find_first_of("\r\n") != std::string_view::npos)
            return false;
    }
    return true;
}

// The text with the entries written in one pass, as WithEntry written once
// per entry in turn would leave it: an entry whose key has a line in the
// first section of that name replaces that line; the others are added, in
// the order of their first entry, after the section's last non-blank line
// (or with the section, at the end); a later entry of the same key gives the
// line its key and value.
std::string WithEntriesInOnePass(const ParsedFile& f, std::string_view section,
                                 std::span<const ProfileEntry> entries) {
    const std::string_view t = f.text;
    const std::string_view eol = f.crlf ? "\r\n" : "\n";
    auto terminated = [&](const Line& l) { return l.next > l.end && t[l.next - 1] == '\n'; };

    // The first section's key lines (the first of each key) and its last
    // non-blank line.
    auto it = f.sections.find(section);
    FoldedMap<size_t> keyLines;
    size_t lastInSection = 0;
    if (it != f.sections.end()) {
        const size_t header = it->second.headers.front();
        lastInSection = header;
        for (size_t i = header + 1; i < f.lines.size(); ++i) {
            std::string_view line = f.LineText(i), name, k, v;
            if (SectionName(line, &name)) break;
            if (KeyLine(line, &k, &v)) {
                keyLines.try_emplace(std::string(k), i);
                lastInSection = i;
            } else if (!Trim(line).empty()) {
                lastInSection = i;
            }
        }
    }
    // Which entry each replaced line and each added key takes: the last of
    // its key.
    std::unordered_map<size_t, const ProfileEntry*> replaced;
    FoldedMap<size_t> addedIndex;
    std::vector<const ProfileEntry*> added;
    for (const ProfileEntry& e : entries) {
        if (auto line = keyLines.find(e.key); line != keyLines.end()) {
            replaced[line->second] = &e;
        } else if (auto a = addedIndex.find(e.key); a != addedIndex.end()) {
            added[a->second] = &e;
        } else {
            addedIndex.emplace(std::string(e.key), added.size());
            added.push_back(&e);
        }
    }
    auto appendEntry = [](std::string& out, const ProfileEntry& e) {
        out.append(e.key).append("=").append(e.value);
    };
    auto appendAdded = [&](std::string& out) {
        for (const ProfileEntry* e : added) {
            appendEntry(out, *e);
            out.append(eol);
        }
    };
    size_t extra = section.size() + 8;
    for (const ProfileEntry& e : entries) extra += e.key.size() + e.value.size() + 3;
    std::string out;
    out.reserve(t.size() + extra);

    if (it == f.sections.end()) {
        out.append(t);
        if (added.empty()) return out;
        if (!f.lines.empty()) {
            if (!terminated(f.lines.back())) out.append(eol);
            if (!Trim(f.LineText(f.lines.size() - 1)).empty()) out.append(eol);
        }
        out.append("[").append(section).append("]").append(eol);
        appendAdded(out);
        return out;
    }
    size_t copied = 0;  // the text up to here is in out
    for (size_t i = it->second.headers.front(); i <= lastInSection; ++i) {
        auto r = replaced.find(i);
        if (r == replaced.end()) continue;
        out.append(t.substr(copied, f.lines[i].start - copied));
        appendEntry(out, *r->second);
        copied = f.lines[i].end;
    }
    if (!added.empty()) {
        const Line& after = f.lines[lastInSection];
        out.append(t.substr(copied, after.next - copied));
        copied = after.next;
        if (!terminated(after)) out.append(eol);
        appendAdded(out);
    }
    out.append(t.substr(copied));
    return out;
}

// from with the entries written in the order given, parsed into *to (which
// may be from itself). Entries that can be are written in one pass; the
// others one at a time, the text parsed again after each, since a written
// line may read back as several lines, or none.
void WriteEntries(const ParsedFile& from, std::string_view section, std::span<const ProfileEntry> entries,
                  ParsedFile* to) {
    if (OnePassEdit(section, entries)) {
        ParseText(WithEntriesInOnePass(from, section, entries), to);
        return;
    }
    const ParsedFile* f = &from;
    for (const ProfileEntry& e : entries) {
        ParseText(WithEntry(*f, section, e.key, e.value), to);
        f = to;
    }
    if (entries.empty() && to != &from) *to = from;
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
        // Only a plain file is read and replaced: a FIFO there would hold
        // the read for ever, and a device is nothing to replace.
        int fd = FileOpen(path, FileOpenMode::kReadWrite);
        if (fd < 0 && errno == ENOENT) {
            fd = FileOpen(path, FileOpenMode::kCreateNew);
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
    // Leftovers of writes killed before their rename go first; the new
    // file is locked until it has the name (see file_replace.h).
    RemoveStaleReplacements(target);
    std::string tmp;
    int error = 0;
    int fd = CreateReplacementFile(target, &tmp, &error);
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
    // Without the new file's stamp, what is kept never matches the file and
    // the next lookup reads it.
    struct stat st;
    *stamp = ok && ::fstat(fd, &st) == 0 ? StampOf(st) : FileStamp{};
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}

// The value of key in the parsed file; a value wholly in double quotes is
// given without them, as the platform's reader did.
bool ReadParsed(ParsedFile* f, std::string_view section, std::string_view key, std::string* value) {
    std::string_view v;
    if (!f || !LookUp(f, section, key, &v)) return false;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    value->assign(v);
    return true;
}

}  // namespace

bool ProfileRead(const std::string& hostPath, std::string_view section, std::string_view key,
                 std::string* value) {
    return ReadParsed(CurrentText(hostPath).get(), section, key, value);
}

struct ProfileSnapshot::Parsed {
    std::shared_ptr<ParsedFile> file;
};

ProfileSnapshot::ProfileSnapshot(const std::string& hostPath) {
    if (std::shared_ptr<ParsedFile> file = CurrentText(hostPath))
        parsed_ = std::make_shared<Parsed>(Parsed{std::move(file)});
}

bool ProfileSnapshot::Read(std::string_view section, std::string_view key, std::string* value) const {
    return parsed_ && ReadParsed(parsed_->file.get(), section, key, value);
}

namespace {

// The texts ProfileReadText parsed lately, each with the keys found in it: a
// caller that holds its settings in memory reads the same few texts many
// times between writes. The oldest gives way to a new text.
struct ParsedTexts {
    static constexpr int kCount = 4;
    ParsedFile files[kCount];
    bool used[kCount] = {};
    int next = 0;
};
ParsedTexts g_parsedTexts;

ParsedFile* ParsedTextOf(const std::string& text) {
    ParsedTexts& c = g_parsedTexts;
    for (int i = 0; i < ParsedTexts::kCount; ++i)
        if (c.used[i] && c.files[i].text == text) return &c.files[i];
    const int slot = c.next;
    c.next = (c.next + 1) % ParsedTexts::kCount;
    c.used[slot] = true;
    ParseText(text, &c.files[slot]);
    return &c.files[slot];
}

}  // namespace

bool ProfileReadText(const std::string& text, std::string_view section, std::string_view key,
                     std::string* value) {
    return ReadParsed(ParsedTextOf(text), section, key, value);
}

void ForgetParsedTexts() {
    g_parsedTexts = ParsedTexts{};
}

std::string ProfileTextWithEntries(const std::string& text, std::string_view section,
                                   std::span<const ProfileEntry> entries) {
    ParsedFile f;
    ParseText(text, &f);
    WriteEntries(f, section, entries, &f);
    return std::move(f.text);
}

std::string ProfileTextWithEntriesOneByOne(const std::string& text, std::string_view section,
                                           std::span<const ProfileEntry> entries) {
    ParsedFile f;
    ParseText(text, &f);
    for (const ProfileEntry& e : entries) ParseText(WithEntry(f, section, e.key, e.value), &f);
    return std::move(f.text);
}

struct ProfileText::Parsed {
    ParsedFile file;
};

ProfileText::ProfileText(std::string text) : parsed_(std::make_shared<Parsed>()) {
    ParseText(std::move(text), &parsed_->file);
}

const std::string& ProfileText::Text() const {
    static const std::string kEmpty;
    return parsed_ ? parsed_->file.text : kEmpty;
}

bool ProfileText::Read(std::string_view section, std::string_view key, std::string* value) const {
    return parsed_ && ReadParsed(&parsed_->file, section, key, value);
}

void ProfileText::Write(std::string_view section, std::span<const ProfileEntry> entries) {
    // The entries edit the shared parse into a new one, as
    // ProfileTextWithEntries edits its text.
    static const ParsedFile kEmpty;
    if (entries.empty()) return;
    auto next = std::make_shared<Parsed>();
    WriteEntries(parsed_ ? parsed_->file : kEmpty, section, entries, &next->file);
    parsed_ = std::move(next);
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
    if (ok && c && c->trusted && c->stamp == StampOf(held)) {
        // A parse no snapshot holds any more is taken over, else copied.
        if (c->parsed.use_count() == 1)
            f = std::move(*c->parsed);
        else
            f = *c->parsed;
        stamp = c->stamp;
        trusted = true;
    } else {
        ok = ok && ParseOpenFile(lockFd, &f, &stamp, &trusted);
    }
    DropCached(hostPath);

    if (ok) {
        // The text written is parsed as the reader will take it: a written
        // line may have become several, or none.
        const std::string before = f.text;
        WriteEntries(f, section, entries, &f);
        // A file that already holds the very text is left as it is: a start
        // writes back many values it read, and each replacement costs a sync.
        if (created || f.text != before) {
            ok = ReplaceFile(target, held.st_mode & 07777, f.text, &stamp);
            trusted = true;
        }
    }
    // The empty file made to hold the lock goes when nothing was written.
    if (!ok && created) ::unlink(target.c_str());
    ::close(lockFd);
    if (ok) StoreCached(hostPath, stamp, trusted, std::move(f));
    return ok;
}

bool ProfileDeleteKey(const std::string& hostPath, std::string_view section, std::string_view key) {
    std::string target = WriteTarget(hostPath);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 && errno == ENOENT) return true;
    bool created = false;
    int lockFd = OpenLocked(target, &created);
    if (lockFd < 0) return false;

    ParsedFile f;
    FileStamp stamp;
    bool trusted = false;
    struct stat held;
    bool ok = ::fstat(lockFd, &held) == 0 && ParseOpenFile(lockFd, &f, &stamp, &trusted);
    DropCached(hostPath);

    // The line a lookup takes: the key's first line in the sections of that
    // name. Without one there is nothing to remove and nothing is written.
    bool found = false;
    if (ok) {
        auto it = f.sections.find(section);
        if (it != f.sections.end()) {
            KnowKeys(f, &it->second);
            auto line = it->second.keyLines.find(key);
            if (line != it->second.keyLines.end()) {
                const Line& l = f.lines[line->second];
                std::string text = f.text.substr(0, l.start) + f.text.substr(l.next);
                ParseText(std::move(text), &f);
                found = true;
                ok = ReplaceFile(target, held.st_mode & 07777, f.text, &stamp);
            }
        }
    }
    // A file that appeared empty only to hold the lock goes again.
    if (created) ::unlink(target.c_str());
    ::close(lockFd);
    if (ok && found) StoreCached(hostPath, stamp, true, std::move(f));
    return ok;
}

void ForgetProfileFiles() {
    g_profiles.files.clear();
}

long ProfileParseCount() {
    return g_profiles.parses;
}

}  // namespace platform
